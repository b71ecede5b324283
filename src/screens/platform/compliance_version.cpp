// PLACEHOLDER until the version editor lands: replaced whole by its owner.
#include "screens/platform/platform_more.h"

QCoro::Task<void> PlatformMore::versionDialog(QString) { co_return; }
