// PLACEHOLDER until the assignment and comparison dialogs land: replaced whole by their owner.
#include "screens/platform/platform_more.h"

QCoro::Task<void> PlatformMore::assignDocument(QString) { co_return; }
QCoro::Task<void> PlatformMore::compareDialog(QString, Records) { co_return; }
