// --since and --until in zones other than UTC: every instant the system can
// hold is taken (the second before 1970 UTC is a local time of 1970 east of
// Greenwich), and a local time the clocks skip is moved past the skip as git
// moves it, and said to be skipped.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "analysis/history.h"

namespace {

using kwelt::parseHistoryDate;

// Sets TZ for the test and puts the one before back.
class Zone {
public:
    explicit Zone(const char* zone) {
        if (const char* before = std::getenv("TZ")) before_ = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone() {
        if (before_)
            ::setenv("TZ", before_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> before_;
};

struct Case {
    const char* zone;
    const char* text;
    bool endOfDay;
    std::optional<std::int64_t> seconds;  // nothing: refused
    bool skipped;
};

const Case kCases[] = {
    // Tokyo is nine hours ahead: its 1970 starts before the epoch.
    {"Asia/Tokyo", "1970-01-01 08:59:59", false, -1, false},
    {"Asia/Tokyo", "1970-01-01 09:00:00", false, 0, false},
    {"Asia/Tokyo", "1970-01-01", false, -9 * 3600, false},
    {"Asia/Tokyo", "1970-01-01 08:59", true, -1, false},
    {"Asia/Tokyo", "1969-12-31", true, std::nullopt, false},
    // Berlin skips 02:00-03:00 on 2024-03-31 (01:00 UTC): git takes 02:30
    // as 03:30 summer time, 01:30 UTC.
    {"Europe/Berlin", "2024-03-31 02:30", false, 1711848600, true},
    {"Europe/Berlin", "2024-03-31 02:30", true, 1711848600 + 59, true},
    {"Europe/Berlin", "2024-03-31 02:00:00", false, 1711846800, true},
    {"Europe/Berlin", "2024-03-31 01:59:59", false, 1711846799, false},
    {"Europe/Berlin", "2024-03-31 03:00:00", false, 1711846800, false},
    {"Europe/Berlin", "2024-03-31", true, 1711922399, false},
    // São Paulo skipped its midnight on 2018-11-04: the day starts at 01:00.
    {"America/Sao_Paulo", "2018-11-04", false, 1541300400, true},
    {"America/Sao_Paulo", "2018-11-03", true, 1541300399, false},
    {"UTC", "2024-03-31 02:30", false, 1711852200, false},
};

TEST(HistoryDateInZones, TakesEveryInstantAndSaysWhichLocalTimesAreSkipped) {
    for (const Case& c : kCases) {
        const Zone zone(c.zone);
        bool skipped = !c.skipped;
        const std::optional<std::int64_t> got = parseHistoryDate(c.text, c.endOfDay, &skipped);
        const std::string what = std::string(c.zone) + " " + c.text + (c.endOfDay ? " (end)" : "");
        EXPECT_EQ(got, c.seconds) << what;
        if (got) {
            EXPECT_EQ(skipped, c.skipped) << what;
        }
    }
}

// 02:30 happens twice on 2024-10-27: either is right, and neither is skipped.
TEST(HistoryDateInZones, ARepeatedLocalTimeIsOneOfItsTwoInstants) {
    const Zone zone("Europe/Berlin");
    bool skipped = true;
    const std::optional<std::int64_t> got = parseHistoryDate("2024-10-27 02:30", false, &skipped);
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(skipped);
    EXPECT_TRUE(*got == 1729989000 || *got == 1729992600) << *got;
}

}  // namespace
