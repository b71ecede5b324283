// PLACEHOLDER until the legal review section lands: replaced whole by its owner.
#include "screens/platform/platform_more.h"

#include <QWidget>

QWidget *PlatformMore::legalReviewSection(const VersionSectionsView &) { return new QWidget; }
QCoro::Task<void> PlatformMore::_recordReview(json::object, std::function<QCoro::Task<void>()>) { co_return; }
