// PLACEHOLDER until the approvals section lands: replaced whole by its owner.
#include "screens/platform/platform_more.h"

#include <QWidget>

QWidget *PlatformMore::approvalsSection(const VersionSectionsView &) { return new QWidget; }
QWidget *PlatformMore::approvalBlock(const QString &, const QString &, const json::value *, const VersionSectionsView &) { return new QWidget; }
