// A date to the minute, where a line has little room (a version in the
// diff page's summary, a revision in the diff dialog's lists): the table's
// spelling without the seconds, whatever the width of the year.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "analysis/diff.h"
#include "analysis/diff_report.h"
#include "analysis/report_facts.h"

namespace {

class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* before = std::getenv("TZ")) before_ = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (before_)
            ::setenv("TZ", before_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> before_;
};

TEST(MinuteDates, LocalTimeWithItsOffsetAndNoSeconds) {
    struct Case {
        const char* zone;
        std::int64_t time;
        const char* text;
    };
    const Case cases[] = {
        {"UTC", 0, "1970/01/01 00:00 +00:00"},
        {"Asia/Tokyo", 1765841844, "2025/12/16 08:37 +09:00"},
        {"America/St_Johns", 1765841844, "2025/12/15 20:07 -03:30"},
        // git takes commit dates past the year 9999: a five-digit year must
        // not shift the time's places.
        {"UTC", 253402300800 + 3600 * 13 + 60 * 45 + 59, "10000/01/01 13:45 +00:00"},
    };
    for (const Case& c : cases) {
        const ScopedZone tz(c.zone);
        EXPECT_EQ(kwelt::localMinuteText(c.time), c.text) << c.zone << " " << c.time;
        // The full text is the same up to the minute.
        const std::string full = kwelt::localDateText(c.time);
        EXPECT_EQ(full.substr(0, full.find(' ') + 6),
                  std::string(c.text).substr(0, full.find(' ') + 6));
    }
}

TEST(MinuteDates, VersionLineNamesTheCommitToTheMinute) {
    const ScopedZone tz("UTC");
    kwelt::DiffVersion version;
    version.name = "v9";
    version.commit = "0123456789abcdef0123456789abcdef01234567";
    for (const auto& [time, date] :
         {std::pair<std::int64_t, const char*>{1765841844, "2025/12/15 23:37 +00:00"},
          {253402300800 + 3600 * 13 + 60 * 45 + 59, "10000/01/01 13:45 +00:00"}}) {
        version.time = time;
        EXPECT_EQ(kwelt::versionText(version), std::string("v9 (0123456789, ") + date + ")");
    }
    version.commit.clear();  // a folder: its name alone
    EXPECT_EQ(kwelt::versionText(version), "v9");
}

}  // namespace
