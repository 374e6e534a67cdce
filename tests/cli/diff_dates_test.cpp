// kwelt-count --diff --since DATE [--until DATE]: the old side the last
// first-parent commit before --since, the new side the last one up to --until
// (without it, the chain's tip), named by their moments in the report; the
// same rows as --diff between those two commits, and the same sums as the
// history of the period. Dates that find no commit, and arguments that make
// no dated diff, are usage errors with a reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"
#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::Outcome;
using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// On "main": c1 2025-08-15, c2 2025-09-30 23:59:59, c3 2025-10-01 00:00:00,
// c4 2025-10-20 (sub/ changed), then M 2025-11-02 merging "side", whose s1
// of 2025-10-31 12:00 is off the first-parent chain. UTC throughout.
class DiffDates : public ::testing::Test {
protected:
    void SetUp() override {
        repo_ = dir_.folder("repo");
        dir_.folder("repo/sub");
        ASSERT_EQ(git("-c init.defaultBranch=main init -q ."), 0);
        writeAll(repo_ + "/a.c", "int a;\n");
        ASSERT_EQ(commit("2025-08-15T10:00:00", "c1"), 0);
        writeAll(repo_ + "/sub/s.c", "int s;\n// s\n");
        ASSERT_EQ(commit("2025-09-30T23:59:59", "c2"), 0);
        writeAll(repo_ + "/a.c", "int a;\nint b;\n");
        ASSERT_EQ(commit("2025-10-01T00:00:00", "c3"), 0);
        ASSERT_EQ(git("checkout -q -b side"), 0);
        writeAll(repo_ + "/side.c", "int side;\n");
        ASSERT_EQ(commit("2025-10-31T12:00:00", "s1"), 0);
        ASSERT_EQ(git("checkout -q main"), 0);
        writeAll(repo_ + "/sub/s.c", "int s;\nint t;\n\n");
        ASSERT_EQ(commit("2025-10-20T08:00:00", "c4"), 0);
        ASSERT_EQ(git("merge -q --no-ff side -m M", "2025-11-02T09:00:00"), 0);
    }
    int git(const std::string& args, const std::string& date = "2025-01-01T00:00:00") {
        return std::system(("cd " + shellQuote(repo_) +
                            " && export TZ=UTC GIT_CONFIG_NOSYSTEM=1 GIT_COMMITTER_DATE=" + date +
                            " GIT_AUTHOR_DATE=" + date + " && " + kGit + args + " >/dev/null 2>&1")
                               .c_str());
    }
    int commit(const std::string& date, const std::string& subject) {
        return git("add -A && " + kGit + "commit -qm " + subject, date);
    }
    std::string id(const std::string& subject) {
        const std::string file = dir_ / "rev";
        std::system(("cd " + shellQuote(repo_) + " && git rev-list -1 --all --grep=^" + subject +
                     "$ >" + shellQuote(file))
                        .c_str());
        std::string text = readAll(file);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // In the repository unless told; a hang fails with status 124. The time of
    // the report is fixed, so two runs a second apart compare byte for byte.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = "repo") {
        return kwelt::test::runKweltCountIn(dir_ / cwd, args, dir_.path(),
                                            "TZ=UTC SOURCE_DATE_EPOCH=1765841844 timeout 120");
    }
    const std::string kGit = "git -c user.name=t -c user.email=t@t ";
    TempTree dir_{"kwelt-cli-diff-dates"};
    std::string repo_;
};

TEST_F(DiffDates, SidesAreTheCommitsAtTheEndsOfThePeriod) {
    const Outcome dated = run(
        {"--diff", "--since", "2025-10-01", "--until", "2025-10-31", "-f", "json", "--no-renames"});
    ASSERT_EQ(dated.status, 0) << dated.err;
    // Named by their moments, with the commits found for them.
    EXPECT_NE(dated.out.find("\"name\": \"2025/09/30 時点\", \"commit\": \"" + id("c2") + "\""),
              std::string::npos)
        << dated.out;
    EXPECT_NE(dated.out.find("\"name\": \"2025/10/31 時点\", \"commit\": \"" + id("c4") + "\""),
              std::string::npos)
        << dated.out;
    // Otherwise the diff between those two commits, byte for byte.
    const Outcome plain = run({"--diff", id("c2"), id("c4"), "-f", "json", "--no-renames"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string renamed = plain.out;
    for (const auto& [commit, name] :
         {std::pair{id("c2"), "2025/09/30 時点"}, std::pair{id("c4"), "2025/10/31 時点"}})
        renamed.replace(renamed.find("\"name\": \"" + commit), commit.size() + 9,
                        "\"name\": \"" + std::string(name));
    EXPECT_EQ(dated.out, renamed);
}

TEST_F(DiffDates, TheSameSumsAsTheHistoryOfThePeriod) {
    const Outcome dated =
        run({"--diff", "--since", "2025-10-01", "--until", "2025-10-31", "--summary", "-f", "csv"});
    ASSERT_EQ(dated.status, 0) << dated.err;
    const Outcome history =
        run({"--history", "--since", "2025-10-01", "--until", "2025-10-31", "-f", "csv"});
    ASSERT_EQ(history.status, 0) << history.err;
    // October's commits: "int b;" added to a.c; in sub/s.c "// s" became
    // "int t;" and a blank line came.
    EXPECT_NE(dated.out.find("\n追加,2,1,0,0,1\n変更,1,1,0,0,0\n削除,0,0,0,0,0\n"),
              std::string::npos)
        << dated.out;
    // The history's rows over October add up to the same: its totals row
    // holds added, changed and deleted, five classes each.
    const std::size_t totals = history.out.find("\n合計,");
    ASSERT_NE(totals, std::string::npos) << history.out;
    std::vector<std::string> cells;
    std::string line = history.out.substr(totals + 1);
    line = line.substr(0, line.find('\n'));
    for (std::size_t from = 0;;) {
        const std::size_t comma = line.find(',', from);
        cells.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    ASSERT_EQ(cells.size(), 24u) << line;
    std::string fromHistory;
    for (int kind = 0; kind < 3; ++kind) {
        fromHistory += std::string(kind == 0 ? "追加" : kind == 1 ? "変更" : "削除");
        for (int c = 0; c < 5; ++c) fromHistory += "," + cells[9 + 5 * kind + c];
        fromHistory += "\n";
    }
    EXPECT_NE(dated.out.find(fromHistory), std::string::npos) << fromHistory << dated.out;
}

TEST_F(DiffDates, TargetsNameTheFolderAndTheChain) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* cwd;
        std::vector<std::string> found;  // in standard output
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // Without --until the new side is the tip, named as given.
        {"no until",
         {"--diff", "--since", "2025-10-01", "-f", "csv"},
         "repo",
         {"新,HEAD,", "side.c"},
         {}},
        // The side branch's chain holds s1.
        {"another tip",
         {"--diff", "--since", "2025-10-01", "--until", "2025-10-31", "side"},
         "repo",
         {"side.c,追加", "新,\"2025/10/31 時点\"," + id("s1")},
         {"sub/s.c,変更"}},
        // A folder below the top limits both sides to it, as a history's does.
        {"a subfolder",
         {"--diff", "--since", "2025-10-01", "--until", "2025-10-31", "sub"},
         "repo",
         {"s.c"},
         {"a.c"}},
        // From outside, the folder names the repository.
        {"from outside",
         {"--diff", "--since", "2025-10-01", "--until", "2025-10-31", "repo"},
         ".",
         {"a.c", "sub/s.c"},
         {}},
        // A time of day: c3 is of 00:00:00, so from 00:00:01 it is old, and
        // the old side is named by its second.
        {"a time",
         {"--diff", "--since", "2025-10-01 00:00:01", "--until", "2025-10-31"},
         "repo",
         {"旧,\"2025/10/01 00:00:00 時点\"," + id("c3"), "sub/s.c,変更"},
         {"a.c,変更"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files as a CSV holds them, and the versions as the summary names them.
        Outcome o = run(c.args, c.cwd);
        EXPECT_EQ(o.status, 0) << o.err;
        std::vector<std::string> summaryArgs = c.args;
        summaryArgs.push_back("--summary");
        o.out += run(summaryArgs, c.cwd).out;
        for (const std::string& text : c.found)
            EXPECT_NE(o.out.find(text), std::string::npos) << text << "\n" << o.out;
        for (const std::string& text : c.absent)
            EXPECT_EQ(o.out.find(text), std::string::npos) << text << "\n" << o.out;
    }
}

TEST_F(DiffDates, APeriodWithoutCommitsSaysBothSidesAreOne) {
    const Outcome o = run({"--diff", "--since", "2025-10-21", "--until", "2025-10-31"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("both sides are commit " + id("c4") + ": nothing can differ"),
              std::string::npos)
        << o.err;
}

TEST_F(DiffDates, DatesThatFindNoCommitAreUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* cwd;
        const char* said;
    };
    const Case cases[] = {
        {"before the first commit",
         {"--diff", "--since", "2025-08-01", "--until", "2025-10-31"},
         "repo",
         "no commit of the first-parent chain of 'HEAD' is dated at or before "
         "2025-07-31T23:59:59+00:00"},
        {"an unknown tip",
         {"--diff", "--since", "2025-10-01", "nosuchbranch"},
         "repo",
         "nosuchbranch"},
        {"no repository", {"--diff", "--since", "2025-10-01"}, ".", "repository"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.args, c.cwd);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

TEST(DiffDatesOptions, WhatADatedDiffTakes) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // "" for a run
    };
    const Case cases[] = {
        {{"--diff", "--since", "2025-10-01"}, ""},
        {{"--diff", "--since", "2025-10-01", "--until", "2025-10-31", "src", "main"}, ""},
        {{"--diff", "--since", "2025-10-01", "a..b"}, ""},  // a revision, not split
        {{"--diff", "--until", "2025-10-31"}, "--diff --until needs --since"},
        {{"--diff", "--since", "2025-11-01", "--until", "2025-10-31"},
         "--since is later than --until"},
        {{"--diff", "--since", "2025-10-01", "a", "b", "c"}, "--diff --since takes at most"},
        {{"--diff", "--since", "2025-10-01", "--files-from", "x"}, "--diff --since takes at most"},
        {{"--since", "2025-10-01", "a"}, "--since is for --history and --diff"},
        {{"--until", "2025-10-01", "a"}, "--until is for --history and --diff"},
        {{"--diff", "--since", "2025/10/01"}, "invalid date"},
        {{"--diff", "--by", "day", "a", "b"}, "--by is for --history"},
        {{"--diff", "a"}, "--diff takes two targets"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"kwelt-count"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kwelt::cli::ParsedCommandLine parsed = kwelt::cli::parseCommandLine(args);
        SCOPED_TRACE(args[1] + " " + args[2]);
        if (*c.error == '\0') {
            EXPECT_EQ(parsed.action, kwelt::cli::ParsedCommandLine::Action::run) << parsed.error;
        } else {
            EXPECT_EQ(parsed.action, kwelt::cli::ParsedCommandLine::Action::usageError);
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        }
    }
}

}  // namespace
