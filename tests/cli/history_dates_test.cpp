// --since and --until as kwelt-count reads them in a zone other than UTC: a
// local time before the epoch is a date like any other, and a local time the
// clocks skip is named on standard error while the run goes on with the time
// git takes for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;

struct Ran {
    int status;
    std::string out;
    std::string err;
};

// A repository of two commits, at 00:30 and 01:45 UTC on the day Berlin's
// clocks skip 02:00-03:00 (01:00 UTC): 01:30 and 03:45 there.
class HistoryDates : public ::testing::Test {
protected:
    void SetUp() override {
        repo_ = dir_.folder("repo");
        ASSERT_EQ(git("init -q ."), 0);
        dir_.file("repo/a.c", "int a;\n");
        ASSERT_EQ(commit("2024-03-31T00:30:00Z", "one"), 0);
        dir_.file("repo/a.c", "int a;\nint b;\n");
        ASSERT_EQ(commit("2024-03-31T01:45:00Z", "two"), 0);
    }
    int git(const std::string& args) { return kwelt::test::gitIn(repo_, args); }
    int commit(const std::string& date, const std::string& message) {
        return git("add -A && GIT_COMMITTER_DATE=" + date + " GIT_AUTHOR_DATE=" + date +
                   " git -c user.name=t -c user.email=t@t commit -qm " + message);
    }
    Ran run(const std::string& zone, const std::vector<std::string>& args) {
        std::string cmd =
            "cd " + shellQuote(repo_) + " && TZ=" + zone + " " + shellQuote(KWELT_COUNT_EXE);
        for (const auto& a : args) cmd += " " + shellQuote(a);
        cmd += " </dev/null >" + shellQuote(dir_ / "stdout") + " 2>" + shellQuote(dir_ / "stderr");
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(dir_ / "stdout"),
                readAll(dir_ / "stderr")};
    }
    // The history's rows between header and totals.
    static std::size_t rows(const std::string& csv) {
        std::size_t lines = 0;
        for (char c : csv) lines += c == '\n';
        return lines < 2 ? 0 : lines - 2;
    }

    TempTree dir_{"kwelt-cli-dates"};
    std::string repo_;
};

TEST_F(HistoryDates, ASkippedLocalTimeIsNamedAndTakenAsGitTakesIt) {
    // 02:30 is taken as 03:30 summer time (01:30 UTC): the first commit only.
    const Ran o =
        run("Europe/Berlin", {"--history", "--by", "commit", "--until", "2024-03-31 02:30"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rows(o.out), 1u) << o.out;
    EXPECT_NE(o.err.find("--until '2024-03-31 02:30' is no local time (the clocks skip it); "
                         "taken as 2024-03-31T03:30:59+02:00"),
              std::string::npos)
        << o.err;

    // A time that exists is taken without a word.
    const Ran quiet =
        run("Europe/Berlin", {"--history", "--by", "commit", "--until", "2024-03-31 03:30"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(rows(quiet.out), 1u) << quiet.out;
    EXPECT_EQ(quiet.err, "");
}

TEST_F(HistoryDates, ALocalTimeBeforeTheEpochIsADate) {
    const Ran o = run("Asia/Tokyo", {"--history", "--by", "commit", "--since",
                                     "1970-01-01 08:59:59", "--until", "2024-12-31"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rows(o.out), 2u) << o.out;
    EXPECT_EQ(o.err, "");
}

}  // namespace
