// A range of days picked on the kit's calendar: its first day, then its last (from the first on).
// Nothing is preselected: the first calendar opens on today, brought into the range.
#pragma once

#include "kit/small_controls.h"

#include <QCoroTask>

#include <optional>

class QWidget;

// The chosen range, or none when either calendar is cancelled or `parent` went away.
QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget *parent, DayRange days);
