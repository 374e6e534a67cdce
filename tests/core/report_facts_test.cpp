// What a report states about itself: local times with their offset, the
// time of the report (SOURCE_DATE_EPOCH), the choices it was made with, and
// a diff's old, new and growth totals, which must be the counts of the two
// versions as the counter gives them.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "analysis/diff.h"
#include "analysis/diff_report.h"
#include "analysis/report_facts.h"
#include "count/line_classifier.h"
#include "platform/report_clock.h"
#include "support/files.h"

namespace {

using kwelt::LineCounts;
using kwelt::test::TempTree;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        ::tzset();
    }
    ~ScopedEnv() {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
        ::tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(LocalDates, LocalTimeWithItsOffsetInBothSpellings) {
    struct Case {
        const char* zone;
        std::int64_t time;
        const char* table;
        const char* iso;
    };
    const Case cases[] = {
        {"UTC", 0, "1970/01/01 00:00:00 +00:00", "1970-01-01T00:00:00+00:00"},
        // The commit of the report that showed 21:57 in the committer's zone
        // and 19:57 in the reader's: the reader's time, and its offset.
        {"Asia/Tokyo", 1765841844, "2025/12/16 08:37:24 +09:00", "2025-12-16T08:37:24+09:00"},
        {"America/New_York", 1765841844, "2025/12/15 18:37:24 -05:00", "2025-12-15T18:37:24-05:00"},
        // Summer time: the offset of that moment, not of today.
        {"America/New_York", 1751328000, "2025/06/30 20:00:00 -04:00", "2025-06-30T20:00:00-04:00"},
        {"Asia/Kolkata", 1765841844, "2025/12/16 05:07:24 +05:30", "2025-12-16T05:07:24+05:30"},
        {"America/St_Johns", 1765841844, "2025/12/15 20:07:24 -03:30", "2025-12-15T20:07:24-03:30"},
        {"UTC", 951782400, "2000/02/29 00:00:00 +00:00", "2000-02-29T00:00:00+00:00"},
        {"Asia/Tokyo", -3600, "1970/01/01 08:00:00 +09:00", "1970-01-01T08:00:00+09:00"},
    };
    for (const Case& c : cases) {
        const ScopedEnv tz("TZ", c.zone);
        EXPECT_EQ(kwelt::localDateText(c.time), c.table) << c.zone << " " << c.time;
        EXPECT_EQ(kwelt::localIsoDateText(c.time), c.iso) << c.zone << " " << c.time;
    }
}

TEST(ReportTime, SourceDateEpochWhenItIsANumberOfSeconds) {
    struct Case {
        const char* value;  // null: unset
        std::optional<std::int64_t> fixed;
        bool problem;
    };
    const Case cases[] = {
        {"1765841844", 1765841844, false},
        {"0", 0, false},
        {"9007199254740992", 9007199254740992, false},  // 2^53
        {nullptr, std::nullopt, false},
        {"", std::nullopt, true},
        {"12a", std::nullopt, true},
        {"-5", std::nullopt, true},
        {" 5", std::nullopt, true},
        {"1.5", std::nullopt, true},
        {"9007199254740993", std::nullopt, true},
        {"99999999999999999999", std::nullopt, true},  // would overflow a 64-bit sum
    };
    for (const Case& c : cases) {
        const ScopedEnv epoch("SOURCE_DATE_EPOCH", c.value);
        const std::int64_t before = ::time(nullptr);
        std::string problem = "left over";
        const std::int64_t t = kwelt::platform::reportTime(&problem);
        const std::int64_t after = ::time(nullptr);
        const std::string shown = c.value == nullptr ? "(unset)" : c.value;
        if (c.fixed) {
            EXPECT_EQ(t, *c.fixed) << shown;
        } else {
            EXPECT_GE(t, before) << shown;  // the clock's time
            EXPECT_LE(t, after) << shown;
        }
        EXPECT_EQ(!problem.empty(), c.problem) << shown << ": " << problem;
        if (c.problem) EXPECT_NE(problem.find("SOURCE_DATE_EPOCH"), std::string::npos);
    }
}

kwelt::Source source(kwelt::Source::Kind kind, std::string text, std::string masks = {}) {
    return kwelt::Source::of(kind, std::move(text), std::move(masks));
}

TEST(ReportFacts, TheChoicesAsGiven) {
    using Kind = kwelt::Source::Kind;
    struct Case {
        std::vector<kwelt::Source> items;
        std::string masks;
        std::string shown;
    };
    const Case cases[] = {
        {{source(Kind::target, "src")}, "*.c;*.h", "*.c;*.h"},
        // The window's folder rows each with a list: each list once, in order.
        {{source(Kind::folder, "a", "*.c"), source(Kind::folder, "b", "*.h"),
          source(Kind::folder, "c", "*.c")},
         "*.cpp",
         "*.c | *.h"},
        // A row without its own takes the common list, which is then stated.
        {{source(Kind::folder, "a", "*.c"), source(Kind::folder, "b")}, "*.cpp", "*.c | *.cpp"},
        {{source(Kind::revision, "HEAD")}, "*.c", "*.c"},
        // Files named one by one take no mask, but the list applies to the rest.
        {{source(Kind::file, "x.txt"), source(Kind::list, "files")}, "*.c", "*.c"},
        {{source(Kind::target, "src")}, "", ""},
    };
    for (const Case& c : cases) {
        kwelt::Sources s;
        s.items = c.items;
        s.masks = c.masks;
        EXPECT_EQ(kwelt::reportFactsOf(s).masks, c.shown) << c.masks;
    }

    const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1765841844");
    kwelt::Sources s;
    s.items = {source(Kind::target, "src")};
    s.masks = "*.c";
    s.folders.recursive = false;
    s.folders.trackedOnly = true;
    s.folders.excluded = kwelt::Exclusions({"third_party/", "./gen", "a b"});
    const kwelt::ReportFacts facts = kwelt::reportFactsOf(s, false);
    EXPECT_FALSE(facts.subfolders);
    EXPECT_TRUE(facts.trackedOnly);
    EXPECT_EQ(facts.exclusions, (std::vector<std::string>{"third_party/", "./gen", "a b"}));
    EXPECT_EQ(facts.renames, std::optional<bool>(false));
    EXPECT_EQ(facts.time, 1765841844);
    EXPECT_EQ(facts.program, kwelt::programText());
    EXPECT_NE(facts.program.find(KWELT_DISPLAY_VERSION), std::string::npos);
    EXPECT_EQ(kwelt::reportFactsOf(s).renames, std::nullopt);  // a count has none
}

std::vector<std::vector<std::string>> cells(const kwelt::TableShape& t) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t r = 0; r < t.rowCount(); ++r) {
        out.emplace_back();
        for (std::size_t c = 0; c < t.columnCount(); ++c) out.back().push_back(t.cellText(r, c));
    }
    return out;
}

kwelt::ReportFacts someFacts() {
    kwelt::ReportFacts f;
    f.masks = "*.c;*.h";
    f.subfolders = false;
    f.exclusions = {"third_party", "gen \"x\""};
    f.trackedOnly = true;
    f.program = "Kwelt-Strandel 9.9 (9.9.9.9)";
    f.time = 1765841844;
    return f;
}

TEST(ReportFacts, TheSummaryBlockAndTheJsonObject) {
    const ScopedEnv tz("TZ", "Asia/Tokyo");
    kwelt::ReportFacts f = someFacts();
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(cells(kwelt::factsBlock("集計", f)),
              (Rows{{"項目", "内容"},
                    {"マスク", "*.c;*.h"},
                    {"サブフォルダ", "含まない"},
                    {"除外", "third_party; gen \"x\""},
                    {"追跡ファイルのみ", "はい"},
                    {"プログラム", f.program},
                    {"作成日時", "2025/12/16 08:37:24 +09:00"}}));
    EXPECT_EQ(kwelt::factsJson(f),
              "{\"masks\": \"*.c;*.h\", \"subfolders\": false, \"exclusions\": [\"third_party\", "
              "\"gen \\\"x\\\"\"], \"tracked_only\": true, \"program\": \"Kwelt-Strandel 9.9 "
              "(9.9.9.9)\", \"time\": \"2025-12-16T08:37:24+09:00\"}");

    // Nothing chosen away reads as such; renames are stated where known.
    f = kwelt::ReportFacts{};
    f.renames = false;
    f.time = 0;
    const Rows rows = cells(kwelt::factsBlock("集計", f));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"マスク", "なし"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"サブフォルダ", "含む"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"除外", "なし"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"追跡ファイルのみ", "いいえ"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"移動の追跡", "しない"}));
    EXPECT_NE(kwelt::factsJson(f).find("\"exclusions\": [], \"tracked_only\": false, "
                                       "\"renames\": false"),
              std::string::npos)
        << kwelt::factsJson(f);
}

// The versions' dates are the reader's local time, named by its offset,
// whatever zone the committer was in.
TEST(ReportFacts, VersionsInLocalTime) {
    const ScopedEnv tz("TZ", "Asia/Tokyo");
    kwelt::DiffVersion v;
    v.name = "v8.17.0";
    v.commit = "0123456789abcdef0123456789abcdef01234567";
    v.time = 1765841844;
    v.offsetMinutes = -330;  // the committer's zone is not the one shown
    EXPECT_EQ(kwelt::versionText(v), "v8.17.0 (0123456789, 2025/12/16 08:37 +09:00)");
    kwelt::DiffResult r;
    r.oldVersion = v;
    r.newVersion.name = "work";
    const auto blocks = kwelt::diffSummary(r);
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(cells(blocks.front()), (Rows{{"版", "名前", "コミット", "日時"},
                                           {"旧", v.name, v.commit, "2025/12/16 08:37:24 +09:00"},
                                           {"新", "work", "", ""}}));
}

// Old and new totals are the counts of the two versions, each line in the
// class it has in its own version: a comment opened above unchanged lines
// changes their class, and the old total keeps the class they had.
TEST(DiffTotals, TheCountsOfBothVersions) {
    struct File {
        const char* name;
        const char* before;  // null: not in the old version
        const char* after;   // null: not in the new version
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        bool renames = false;
        std::uint64_t wholeFileSize = kwelt::DiffOptions{}.wholeFileSize;
    };
    const Case cases[] = {
        {"a comment opened above unchanged lines",
         {{"a.c", "int a;\nint b;\n", "/*\nint a;\nint b;\n"}}},
        {"a comment closed", {{"a.c", "/* x\nint a;\n*/\n#define Y\n", "int a;\n\n#define Y\n"}}},
        {"unchanged, added and deleted files",
         {{"same.c", "int s; // s\n\n", "int s; // s\n\n"},
          {"new.c", nullptr, "#include <x>\nint n;\n"},
          {"gone.c", "/* g */\nint g;\n", nullptr}}},
        {"moved and changed",
         {{"old/m.c", "/* m */\nint a;\nint b;\nint c;\nint d;\n", nullptr},
          {"new/m.c", nullptr, "/* m */\nint a;\nint b;\nint c;\nint e;\n/*\n"}},
         true},
        {"compared as whole files", {{"w.c", "int a;\n/*\n", "int a;\nint b;\n"}}, false, 4},
        {"a changed line turned comment", {{"c.c", "int a;\nint b;\n", "int a;\n// b\n"}}},
    };
    for (const Case& c : cases) {
        TempTree dir("kwelt-diff-totals");
        dir.folder("old/old");
        dir.folder("new/new");
        std::vector<std::string> oldPaths, newPaths;
        LineCounts oldWant, newWant;
        for (const File& f : c.files) {
            if (f.before != nullptr) {
                oldPaths.push_back(dir.file(std::string("old/") + f.name, f.before));
                oldWant += kwelt::countBytes(f.before, std::string_view(f.before).size());
            }
            if (f.after != nullptr) {
                newPaths.push_back(dir.file(std::string("new/") + f.name, f.after));
                newWant += kwelt::countBytes(f.after, std::string_view(f.after).size());
            }
        }
        kwelt::DiffOptions options;
        options.jobs = 1;
        options.renames = c.renames;
        options.wholeFileSize = c.wholeFileSize;
        const kwelt::DiffResult r =
            kwelt::diffPathLists(dir / "old", oldPaths, dir / "new", newPaths, options);
        EXPECT_EQ(r.oldTotals, oldWant) << c.what;
        EXPECT_EQ(r.newTotals, newWant) << c.what;
        if (c.renames) {
            ASSERT_EQ(r.rows.size(), 1u) << c.what;
            EXPECT_TRUE(r.rows[0].moved) << c.what;
        }

        // The summary's block under "合計": old, new, and new minus old.
        const kwelt::CellTable block = kwelt::totalsBlock("集計", r);
        ASSERT_EQ(block.rowCount(), 4u);
        EXPECT_EQ(block.cellText(0, 0), "合計");
        EXPECT_EQ(block.cellText(0, 1), "全行数");
        EXPECT_EQ(block.cellText(0, 5), "空行数");
        const LineCounts growth = newWant - oldWant;
        const std::int64_t want[3][5] = {
            {oldWant.totalLines, oldWant.effectiveLines, oldWant.commentLines, oldWant.macroLines,
             oldWant.blankLines},
            {newWant.totalLines, newWant.effectiveLines, newWant.commentLines, newWant.macroLines,
             newWant.blankLines},
            {growth.totalLines, growth.effectiveLines, growth.commentLines, growth.macroLines,
             growth.blankLines}};
        const char* labels[3] = {"旧", "新", "増減"};
        for (std::size_t row = 1; row <= 3; ++row) {
            EXPECT_EQ(block.cellText(row, 0), labels[row - 1]);
            for (std::size_t col = 1; col <= 5; ++col)
                EXPECT_EQ(block.cellNumber(row, col), want[row - 1][col - 1])
                    << c.what << " row " << row << " column " << col;
        }
    }
}

}  // namespace
