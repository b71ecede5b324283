// PLACEHOLDER until the document dialog lands: replaced whole by its owner.
#include "screens/platform/platform_more.h"

QCoro::Task<void> PlatformMore::documentDialog(QString) { co_return; }
QCoro::Task<void> PlatformMore::newComplianceDocument() { co_return; }
