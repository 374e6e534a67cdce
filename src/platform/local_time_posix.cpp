#include <time.h>

#include "platform/local_time.h"

namespace kwelt::platform {

LocalTime localTime(std::int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    LocalTime out;
    if (::localtime_r(&t, &tm) == nullptr) return out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.weekday = tm.tm_wday;
    out.yearDay = tm.tm_yday;
    out.utcOffset = static_cast<int>(tm.tm_gmtoff);
    return out;
}

std::optional<std::int64_t> fromLocalTime(int year, int month, int day, int hour, int minute,
                                          int second, bool* skipped) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    // -1 is also the second before 1970 (in zones ahead of UTC, a local time
    // on 1970-01-01): only a failure leaves the weekday unset.
    tm.tm_wday = -1;
    const time_t t = ::mktime(&tm);
    if (t == static_cast<time_t>(-1) && tm.tm_wday < 0) return std::nullopt;
    // A time that exists comes back as it was given; one the clocks skip is
    // moved past the skip.
    if (skipped != nullptr)
        *skipped = tm.tm_year != year - 1900 || tm.tm_mon != month - 1 || tm.tm_mday != day ||
                   tm.tm_hour != hour || tm.tm_min != minute || tm.tm_sec != second;
    return static_cast<std::int64_t>(t);
}

}  // namespace kwelt::platform
