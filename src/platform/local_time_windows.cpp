#include <time.h>

#include "platform/local_time.h"

namespace kwelt::platform {

LocalTime localTime(std::int64_t seconds) {
    const __time64_t t = static_cast<__time64_t>(seconds);
    struct tm tm {};
    LocalTime out;
    if (::_localtime64_s(&tm, &t) != 0) return out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.weekday = tm.tm_wday;
    out.yearDay = tm.tm_yday;
    struct tm utc {};
    if (::_gmtime64_s(&utc, &t) == 0) {
        utc.tm_isdst = tm.tm_isdst;
        out.utcOffset = static_cast<int>(seconds - ::_mktime64(&utc));
    }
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
    // The C runtime's times start at 1970 (UTC): -1 is only ever its failure.
    const __time64_t t = ::_mktime64(&tm);
    if (t == -1) return std::nullopt;
    // A time that exists comes back as it was given; one the clocks skip is
    // moved past the skip.
    if (skipped != nullptr)
        *skipped = tm.tm_year != year - 1900 || tm.tm_mon != month - 1 || tm.tm_mday != day ||
                   tm.tm_hour != hour || tm.tm_min != minute || tm.tm_sec != second;
    return static_cast<std::int64_t>(t);
}

}  // namespace kwelt::platform
