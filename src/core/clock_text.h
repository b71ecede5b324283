// The one time-of-day format of the visit queue and My Shift: a date-time's local "HH:MM".
#pragma once

#include <QString>

// The value parsed as a date-time, in local time, as "HH:MM" (24-hour clock); "" when it is not one.
QString timeOfDay(const QString &value);
