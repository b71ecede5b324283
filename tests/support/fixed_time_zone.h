// Local time fixed to East Africa Time (UTC+3, no daylight saving) for a whole test program.
// Include it in the test's source file: the zone is set while statics are initialised, before
// QTEST_MAIN builds the QApplication and before anything reads the local zone.
#pragma once

#include <QtGlobal>

#include <time.h>

namespace FixedTimeZone {
inline constexpr const char *kName = "Africa/Kampala";
inline constexpr int kOffsetSeconds = 3 * 3600;

inline const bool kSet = [] {
    qputenv("TZ", kName);
    tzset();
    return true;
}();
} // namespace FixedTimeZone
