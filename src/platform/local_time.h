// Calendar dates in the local time zone (TZ honoured), for dating commits.
#pragma once

#include <cstdint>
#include <optional>

namespace kwelt::platform {

struct LocalTime {
    int year = 1970, month = 1, day = 1;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;    // 0 = Sunday
    int yearDay = 0;    // 0..365
    int utcOffset = 0;  // seconds east of UTC at that moment
};

// The local calendar time of `seconds` since 1970 (UTC).
LocalTime localTime(std::int64_t seconds);

// The seconds since 1970 of a local calendar time (normalised as mktime
// does), before 1970 too where the zone is ahead of UTC; nothing when the
// system cannot represent it. A time the zone's clocks skip (the hour lost
// when summer time starts) is taken as mktime and git take it, as many
// seconds after the skip as it is after its start ("02:30" in a skipped
// hour from 02:00 is 03:30), and `skipped`, when given, says so.
std::optional<std::int64_t> fromLocalTime(int year, int month, int day, int hour, int minute,
                                          int second, bool* skipped = nullptr);

}  // namespace kwelt::platform
