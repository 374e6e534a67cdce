// Versions named by a moment: the names read and written, "last month" in
// several zones, the commit a moment stands for on a first-parent chain with
// a merged side branch (against git's own answer), and a comparison of two
// moments against the history's rows over the same dates.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "analysis/dated_versions.h"
#include "analysis/diff.h"
#include "analysis/history.h"
#include "support/files.h"

namespace {

using kwelt::test::shellQuote;

// Sets TZ for the test and puts the one before back.
class Zone {
public:
    explicit Zone(const char* zone) {
        // Copied into a string before setenv runs, since changing the variable may invalidate the
        // pointer that getenv gave.
        if (const char* before = std::getenv("TZ")) before_ = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Zones may be nested and unwind in reverse order: utc() called under Tokyo sets UTC for its
    // own body and leaves Tokyo in force again. The closing tzset makes the C library take up the
    // restored value.
    ~Zone() {
        if (before_)
            ::setenv("TZ", before_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all. That differs from a TZ set to an empty string, so the
    // destructor unsets the variable in the one case and sets it in the other.
    std::optional<std::string> before_;
};

// Reads the text as UTC whatever zone the caller has set, so expected moments can be written
// without regard to the zone under test.
std::int64_t utc(const char* text) {
    Zone zone("UTC");
    const std::optional<std::int64_t> t = kwelt::parseHistoryDate(text, false);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A text that does not parse fails the test and the 0 below lets it run on.
    EXPECT_TRUE(t.has_value()) << text;
    return t.value_or(0);
}

TEST(MomentNames, ReadBackAsWritten) {
    // Tokyo is nine hours ahead of UTC all year, so 12:00 there is 03:00 UTC.
    Zone zone("Asia/Tokyo");
    struct Case {
        const char* text;
        std::optional<std::int64_t> moment;  // UTC seconds; nothing: not a moment
    };
    const std::int64_t endOfOctober = utc("2025-10-31 14:59:59");  // 23:59:59 in Tokyo
    // A date alone means the last second of its day, and hours and minutes mean the last second of
    // that minute, so 12:00 gives 03:00:59 UTC; seconds that are given count as they stand.
    // Slashes or hyphens will do but not a mix, and nothing may follow the suffix. 2025/02/29
    // fails because 2025 is no leap year.
    const Case cases[] = {
        {"2025/10/31 時点", endOfOctober},
        {"2025-10-31 時点", endOfOctober},
        {"2025/10/31時点", endOfOctober},
        {"2025/10/31\xE3\x80\x80時点", endOfOctober},  // an ideographic space
        {"2025/10/31 12:00 時点", utc("2025-10-31 03:00:59")},
        {"2025/10/31 12:00:30 時点", utc("2025-10-31 03:00:30")},
        // Revisions, folders and half-dates are no moments.
        {"2025/10/31", std::nullopt},
        {"2025-10-31", std::nullopt},
        {"v1.0", std::nullopt},
        {"時点", std::nullopt},
        {" 時点", std::nullopt},
        {"2025/10/31 時点 ", std::nullopt},
        {"2025/13/01 時点", std::nullopt},
        {"2025/02/29 時点", std::nullopt},
        {"2025/10-31 時点", std::nullopt},
        {"x2025/10/31 時点", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kwelt::momentOfName(c.text), c.moment);
    }
    // Every moment's name reads back as that moment.
    for (const std::int64_t moment :
         {endOfOctober, endOfOctober - 1, endOfOctober - 60, endOfOctober + 1, std::int64_t{0}}) {
        SCOPED_TRACE(moment);
        // Goes through the name and back. The moments take in the end of a day, the end of a
        // minute, a second that ends neither, and the first second of a day. The value 0 is
        // 1970/01/01 09:00:00 in Tokyo, where the seconds cannot be left out.
        EXPECT_EQ(kwelt::momentOfName(kwelt::momentName(moment)), moment)
            << kwelt::momentName(moment);
    }
    // The name is the shortest that reads back as the same moment: 23:59:59 needs only the date,
    // 23:58:59 the minute too, and 23:59:58 all of it.
    EXPECT_EQ(kwelt::momentName(endOfOctober), "2025/10/31 時点");
    EXPECT_EQ(kwelt::momentName(endOfOctober - 60), "2025/10/31 23:58 時点");
    EXPECT_EQ(kwelt::momentName(endOfOctober - 1), "2025/10/31 23:59:58 時点");
}

TEST(LastMonth, EndsOfTheTwoMonthsBeforeThisOne) {
    struct Case {
        const char* zone;
        const char* now;     // local
        const char* before;  // local: the old side's moment
        const char* last;    // local: the new side's moment
    };
    // The first second of November already has October as its last month, while the last second of
    // October still has September. In Berlin the two ends are 21:59:59 and 22:59:59 UTC, 31 days
    // and one hour apart, so stepping back by days of 86400 seconds would miss one of them.
    const Case cases[] = {
        {"Asia/Tokyo", "2025-11-15 10:00", "2025-09-30 23:59:59", "2025-10-31 23:59:59"},
        {"Asia/Tokyo", "2025-11-01 00:00", "2025-09-30 23:59:59", "2025-10-31 23:59:59"},
        {"Asia/Tokyo", "2025-10-31 23:59:59", "2025-08-31 23:59:59", "2025-09-30 23:59:59"},
        // Across the year, and February of a leap year.
        {"Asia/Tokyo", "2026-01-05 09:00", "2025-11-30 23:59:59", "2025-12-31 23:59:59"},
        {"UTC", "2024-03-10 12:00", "2024-01-31 23:59:59", "2024-02-29 23:59:59"},
        // Summer time starts within the old month and ends within the new.
        {"Europe/Berlin", "2024-11-02 12:00", "2024-09-30 23:59:59", "2024-10-31 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        Zone zone(c.zone);
        // The zone must be set before this line, since the text is read as local time and the
        // month's ends are local as well. The expected moments below are read under the same zone.
        const std::optional<kwelt::MomentPeriod> period =
            kwelt::lastMonthOf(*kwelt::parseHistoryDate(c.now, false));
        ASSERT_TRUE(period.has_value());
        EXPECT_EQ(period->oldMoment, kwelt::parseHistoryDate(c.before, false));
        EXPECT_EQ(period->newMoment, kwelt::parseHistoryDate(c.last, false));
    }
}

// c1 .. c4 on the main line, s1 on a side branch merged by M:
//   c1 08-15  c2 09-30 23:59:59  c3 10-01 00:00:00  c4 10-20  M 11-02 (UTC)
//                                 \-- s1 10-31 12:00 (side) --/
class DatedRepo : public ::testing::Test {
protected:
    // Builds the history drawn above. The order of the commands sets the parents and the dates
    // passed in set the times, so s1 is made before c4 yet dated after it.
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so the tests need no check of
        // their own.
        if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
        repo_ = dir_.folder("repo");
        ASSERT_EQ(git("init -q -b main ."), 0);
        kwelt::test::writeAll(repo_ + "/a.c", "int a;\n");
        ASSERT_EQ(commit("c1", "2025-08-15T10:00:00+0000"), 0);
        dir_.folder("repo/sub");
        kwelt::test::writeAll(repo_ + "/sub/s.c", "int s;\n// s\n");
        ASSERT_EQ(commit("c2", "2025-09-30T23:59:59+0000"), 0);
        kwelt::test::writeAll(repo_ + "/a.c", "int a;\nint b;\n");
        ASSERT_EQ(commit("c3", "2025-10-01T00:00:00+0000"), 0);
        ASSERT_EQ(git("checkout -q -b side"), 0);
        kwelt::test::writeAll(repo_ + "/side.c", "int side;\n");
        ASSERT_EQ(commit("s1", "2025-10-31T12:00:00+0000"), 0);
        ASSERT_EQ(git("checkout -q main"), 0);
        kwelt::test::writeAll(repo_ + "/sub/s.c", "int s;\nint t;\n\n");
        ASSERT_EQ(commit("c4", "2025-10-20T08:00:00+0000"), 0);
        // Merged while on main, so c4 becomes the first parent of M and s1 the second. That order
        // is what keeps s1 off the first-parent chain.
        ASSERT_EQ(git("merge -q --no-ff side -m M", "2025-11-02T09:00:00+0000"), 0);
        // Looks up each id by its subject. The anchors make the pattern match the whole line, and
        // --all reaches commits from any branch. M is taken from HEAD, as the merge was the last
        // step on main.
        for (const char* name : {"c1", "c2", "c3", "c4", "s1"})
            ids_[name] = output("rev-list -1 --all --grep=^" + std::string(name) + "$");
        ids_["M"] = output("rev-parse HEAD");
    }

    // HOME and GIT_CONFIG_NOSYSTEM keep the machine's own git settings out. Both dates are set
    // because --before goes by the committer date. The variables are exported, not put before one
    // command, so that they also reach a second git after && in the arguments.
    int git(const std::string& args, const std::string& date = "2025-01-01T00:00:00+0000") {
        return std::system(("cd " + shellQuote(repo_) +
                            " && export HOME=" + shellQuote(dir_.path()) +
                            " GIT_CONFIG_NOSYSTEM=1 GIT_COMMITTER_DATE=" + date +
                            " GIT_AUTHOR_DATE=" + date + " && " + kGit + args + " >/dev/null 2>&1")
                               .c_str());
    }
    int commit(const std::string& subject, const std::string& date) {
        // The prefix that git() adds covers only the add, so the commit brings its own. The
        // subject goes to the shell unquoted and must be a single word.
        return git("add -A && " + kGit + "commit -qm " + subject, date);
    }
    // The identity is given on the command line because HOME points to the test's folder, which
    // holds no git settings, and a commit needs a name and an address.
    const std::string kGit = "git -c user.name=t -c user.email=t@t ";
    std::string output(const std::string& args) {
        // Kept beside the repository and not inside it, where a later add -A would commit it.
        const std::string file = dir_.path() + "/out";
        std::system(("cd " + shellQuote(repo_) + " && GIT_CONFIG_NOSYSTEM=1 git " + args + " >" +
                     shellQuote(file))
                        .c_str());
        // The closing newline is dropped below so that an id compares equal to one held without
        // it.
        std::string text = kwelt::test::readAll(file);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Turns an id back into its fixture name, so a failed comparison reads c1 against c2 and not
    // two hashes. An id not in the map comes back unchanged.
    std::string nameOf(const std::string& id) const {
        for (const auto& [name, known] : ids_)
            if (known == id) return name;
        return id;
    }

    kwelt::test::TempTree dir_{"kwelt-dated-versions"};
    std::string repo_;
    std::map<std::string, std::string> ids_;
};

TEST_F(DatedRepo, AMomentIsTheLastFirstParentCommitAtOrBeforeIt) {
    Zone zone("UTC");
    struct Case {
        const char* tip;
        const char* moment;  // UTC
        const char* commit;  // its name in the fixture
    };
    // An empty tip means HEAD. For the end of October the walk from main passes M, of 11-02, and
    // stops at c4, of 10-20; s1, of 10-31, is only M's second parent and is not visited. From
    // side, s1 is the tip itself, and a second before its time the answer is c3. main~1 is c4, so
    // M cannot be chosen there.
    const Case cases[] = {
        {"", "2025-09-30 23:59:59", "c2"},  // a commit of the moment itself
        {"", "2025-09-30 23:59:58", "c1"},
        {"", "2025-10-01 00:00:00", "c3"},
        // s1 is newer, but off the first-parent chain.
        {"", "2025-10-31 23:59:59", "c4"},
        {"", "2025-11-02 09:00:00", "M"},
        {"", "2030-01-01 00:00:00", "M"},
        {"side", "2025-10-31 23:59:59", "s1"},
        {"side", "2025-10-31 11:59:59", "c3"},
        {"main~1", "2026-01-01 00:00:00", "c4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tip) + " at " + c.moment);
        const std::int64_t moment = *kwelt::parseHistoryDate(c.moment, false);
        std::string commit, error;
        ASSERT_TRUE(kwelt::commitAtOrBefore(repo_, c.tip, moment, commit, error)) << error;
        EXPECT_EQ(nameOf(commit), c.commit);
        // As git finds it.
        const std::string tip = *c.tip ? c.tip : "HEAD";
        // Asks git the same question. The +0000 fixes the zone of the date, and --before includes
        // a commit of that very second.
        EXPECT_EQ(commit, output("rev-list -1 --first-parent --before='" + std::string(c.moment) +
                                 " +0000' " + tip));
    }
}

TEST_F(DatedRepo, NoCommitThatEarlyIsAnErrorNamingTheFirst) {
    Zone zone("UTC");
    std::string commit, error;
    // One second before c1, the oldest commit, so the whole chain is walked without a match.
    EXPECT_FALSE(kwelt::commitAtOrBefore(repo_, "", utc("2025-08-15 09:59:59"), commit, error));
    EXPECT_NE(error.find("no commit of the first-parent chain of 'HEAD' is dated at or before "
                         "2025-08-15T09:59:59+00:00"),
              std::string::npos)
        << error;
    // The message also gives the id and date of the oldest commit, so the reader learns which
    // dates can be asked for.
    EXPECT_NE(error.find(ids_["c1"] + ", is of 2025-08-15T10:00:00+00:00"), std::string::npos)
        << error;
    EXPECT_TRUE(commit.empty());
    // A tip or a folder that is no repository says so.
    EXPECT_FALSE(
        kwelt::commitAtOrBefore(repo_, "nowhere", utc("2026-01-01 00:00:00"), commit, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(
        kwelt::commitAtOrBefore(dir_.path(), "", utc("2026-01-01 00:00:00"), commit, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DatedRepo, AShallowCloneSaysWhereItsHistoryStops) {
    Zone zone("UTC");
    const std::string clone = dir_.path() + "/clone";
    ASSERT_EQ(std::system(("GIT_CONFIG_NOSYSTEM=1 git clone -q --depth 2 file://" +
                           shellQuote(repo_) + " " + shellQuote(clone) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    std::string commit, error;
    // Within the two commits it has: found.
    ASSERT_TRUE(kwelt::commitAtOrBefore(clone, "", utc("2025-10-31 23:59:59"), commit, error))
        << error;
    EXPECT_EQ(commit, ids_["c4"]);
    // Before them: the history is cut, not empty.
    EXPECT_FALSE(kwelt::commitAtOrBefore(clone, "", utc("2025-09-30 23:59:59"), commit, error));
    // In the full repository this moment is c2's own. The clone ends at c4, so the message must
    // say the history is cut short there and not that no commit is so old.
    EXPECT_NE(error.find("is shallow: its oldest commit here, " + ids_["c4"]), std::string::npos)
        << error;
}

TEST_F(DatedRepo, TwoMomentsCompareAsTheHistoryOfThePeriodCounts) {
    Zone zone("UTC");
    // The first second of October, so one second less is 2025-09-30 23:59:59, the exact time of
    // c2. That makes c2 the old side and leaves c3, one second later, inside the period.
    const std::optional<std::int64_t> since = kwelt::parseHistoryDate("2025-10-01", false);
    const std::optional<std::int64_t> until = kwelt::parseHistoryDate("2025-10-31", true);
    kwelt::Sources choice;
    choice.masks = "*.c";
    kwelt::Sources oldSide, newSide;
    std::string error;
    // One side is made from a number and the other from a written name; both must be resolved to a
    // commit in the same way. The comparison below then carries the moment's name and the commit's
    // id side by side.
    ASSERT_TRUE(kwelt::datedDiffSidesOf(kwelt::DiffSide::at(*since - 1),
                                        kwelt::DiffSide{"2025/10/31 時点", {}}, repo_, "", choice,
                                        oldSide, newSide, error))
        << error;
    kwelt::DiffOptions options;
    options.renames = true;
    kwelt::DiffResult diff;
    ASSERT_TRUE(kwelt::diffSources(oldSide, newSide, options, {}, diff, error)) << error;
    EXPECT_EQ(diff.oldVersion.name, "2025/09/30 時点");
    EXPECT_EQ(diff.oldVersion.commit, ids_["c2"]);
    EXPECT_EQ(diff.newVersion.name, "2025/10/31 時点");
    EXPECT_EQ(diff.newVersion.commit, ids_["c4"]);

    kwelt::HistoryOptions history;
    history.since = since;
    history.until = until;
    kwelt::HistoryResult rows;
    ASSERT_TRUE(kwelt::runHistory(repo_, "HEAD", choice, history, rows, error)) << error;
    // Both c3 and c4 fall within the dates but give a single row, which ends at c4.
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0].commit, ids_["c4"]);
    // Comparing the two end commits must give the same changes as the history's row. side.c
    // appears in neither, since it reached main only with M in November.
    EXPECT_EQ(rows.rows[0].changes, diff.sums);
    // "int b;" in a.c; in sub/s.c "// s" became "int t;", and a blank line.
    EXPECT_EQ(diff.sums.added.totalLines, 2);
    EXPECT_EQ(diff.sums.changed.totalLines, 1);
    EXPECT_EQ(diff.sums.deleted.totalLines, 0);
}

TEST_F(DatedRepo, AMomentBesideTheWorkTree) {
    Zone zone("UTC");
    kwelt::Sources choice;
    choice.masks = "*.c";
    kwelt::Sources oldSide, newSide;
    std::string error;
    // A moment against the files on disk, the repository found around them.
    ASSERT_TRUE(kwelt::datedDiffSidesOf(kwelt::DiffSide{"2025/09/30 時点", {}},
                                        kwelt::DiffSide{repo_, {}}, "", "", choice, oldSide,
                                        newSide, error))
        << error;
    EXPECT_EQ(oldSide.items[0].kind, kwelt::Source::Kind::revision);
    // The moment is settled to a commit id here, while the name keeps what the user wrote. The
    // folder on the other side stays a folder, and with no repository given its path is what leads
    // to one.
    EXPECT_EQ(oldSide.items[0].text, ids_["c2"]);
    EXPECT_EQ(oldSide.items[0].name, "2025/09/30 時点");
    EXPECT_EQ(newSide.items[0].kind, kwelt::Source::Kind::folder);
    // A moment that finds nothing stops before anything is listed.
    EXPECT_FALSE(kwelt::datedDiffSidesOf(kwelt::DiffSide{"2025/01/01 時点", {}},
                                         kwelt::DiffSide{"HEAD", {}}, repo_, "", choice, oldSide,
                                         newSide, error));
    // The first of January is before c1, of 08-15. The call fails on that side alone, although
    // HEAD on the other side is a good revision.
    EXPECT_NE(error.find("no commit"), std::string::npos) << error;
}

}  // namespace
