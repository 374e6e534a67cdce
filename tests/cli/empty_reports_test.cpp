// kwelt-count --diff and --history that find nothing, or cannot find a
// difference, say so on standard error; the exit status stays a count's.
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
using kwelt::test::writeAll;

using kwelt::test::Outcome;

// Two folders with their sources one level down, and a repository whose
// sources are in a subfolder, with three commits on "main".
class EmptyReports : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"old/sub", "new/sub", "empty1", "empty2", "repo/src/lib"})
            dir_.folder(d);
        writeAll(dir_ / "old/sub/a.c", "int a;\n");
        writeAll(dir_ / "new/sub/a.c", "int a;\nint b;\n");
        writeAll(dir_ / "old/readme.txt", "text\n");
        repo_ = dir_ / "repo";
        ASSERT_EQ(git("-c init.defaultBranch=main init -q ."), 0);
        writeAll(repo_ + "/src/lib/x.c", "int x;\n");
        ASSERT_EQ(commit("2024-01-10T10:00:00", "one"), 0);
        writeAll(repo_ + "/src/lib/x.c", "int x;\nint y;\n");
        ASSERT_EQ(commit("2024-01-20T10:00:00", "two"), 0);
        writeAll(repo_ + "/src/lib/z.h", "#z\n");
        ASSERT_EQ(commit("2024-02-05T10:00:00", "three"), 0);
    }
    int git(const std::string& args) {
        return std::system(("cd " + shellQuote(repo_) +
                            " && TZ=UTC GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c "
                            "user.email=t@t " +
                            args + " >/dev/null 2>&1")
                               .c_str());
    }
    int commit(const std::string& date, const std::string& message) {
        return git("add -A && GIT_COMMITTER_DATE=" + date + " GIT_AUTHOR_DATE=" + date +
                   " git -c user.name=t -c user.email=t@t commit -qm " + message);
    }
    std::string head(const std::string& revision = "HEAD") {
        const std::string file = dir_ / "rev";
        std::system(
            ("cd " + shellQuote(repo_) + " && git rev-parse " + revision + " >" + shellQuote(file))
                .c_str());
        std::string id = readAll(file);
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    // Runs in `cwd` (relative to the temporary tree); a hang fails the case
    // with status 124 instead of stopping the suite.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd) {
        return kwelt::test::runKweltCountIn(dir_ / cwd, args, dir_.path(), "TZ=UTC timeout 120");
    }
    TempTree dir_{"kwelt-cli-empty"};
    std::string repo_;
};

struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* cwd;
    // Standard error holds each of these; "" for none.
    std::vector<std::string> said;
    // ... and none of these.
    std::vector<std::string> unsaid;
};

const char* const kNoFile = "no file matched";

// What finds no file names the choice that left everything out, and how much
// it left out; what finds files says nothing of the kind. The exit status is
// a count's that matched nothing: 0.
TEST_F(EmptyReports, NothingFoundIsSaidWithTheChoiceThatLeftItOut) {
    const std::vector<Case> cases = {
        {"folders, subfolders off",
         {"--diff", "--no-recursive", "old", "new"},
         ".",
         {"no file matched in either version (mask list '",
          "--no-recursive left out 2 files in subfolders"},
         {}},
        {"folders, excluded",
         {"--diff", "--exclude", "sub", "old", "new"},
         ".",
         {"no file matched in either version", "--exclude left out 2 files"},
         {"matched nothing in any target"}},
        {"folders, masks",
         {"--diff", "-m", "*.zz", "old", "new"},
         ".",
         {"no file matched in either version (mask list '*.zz'): 3 files there match none "
          "of its masks"},
         {}},
        {"folders, choices together",
         {"--diff", "--no-recursive", "-m", "*.zz", "new", "empty1"},
         ".",
         {kNoFile, "the mask list, subfolders and exclusions together left out 1 file"},
         {}},
        {"empty folders", {"--diff", "empty1", "empty2"}, ".", {"there is no file at all"}, {}},
        {"folders with files", {"--diff", "old", "new"}, ".", {}, {kNoFile}},
        {"revisions, subfolders off",
         {"--diff", "--no-recursive", "HEAD~1", "HEAD"},
         "repo",
         {"no file matched in either version", "--no-recursive left out 3 files in subfolders"},
         {}},
        {"revision beside its folder, subfolders off",
         {"--diff", "--no-recursive", "HEAD~1", "src"},
         "repo",
         {"--no-recursive left out 3 files in subfolders"},
         {}},
        {"revisions with files", {"--diff", "HEAD~1", "HEAD"}, "repo", {}, {kNoFile}},
        {"history, subfolders off",
         {"--history", "--no-recursive"},
         "repo",
         {"no file matched in any commit of 'HEAD'",
          "--no-recursive left out 2 files in subfolders"},
         {}},
        {"history of a folder, subfolders off",
         {"--history", "--no-recursive", "src"},
         "repo",
         {"no file matched in any commit of 'HEAD'", "left out 2 files in subfolders"},
         {}},
        {"history, masks",
         {"--history", "-m", "*.zz"},
         "repo",
         {"no file matched in any commit of 'HEAD' (mask list '*.zz'): 2 files there match "
          "none of its masks"},
         {}},
        {"history with files", {"--history"}, "repo", {}, {kNoFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.args, c.cwd);
        EXPECT_EQ(o.status, 0) << o.err;
        for (const std::string& s : c.said) EXPECT_NE(o.err.find(s), std::string::npos) << o.err;
        for (const std::string& s : c.unsaid) EXPECT_EQ(o.err.find(s), std::string::npos) << o.err;
    }
}

// The look at what subfolders would give does not count as the run's
// matches: a glob that only a recursive walk would meet still matched
// nothing.
TEST_F(EmptyReports, LookingFurtherLeavesTheExclusionRecordAlone) {
    const Outcome o = run({"--diff", "--no-recursive", "--exclude", "a.c", "old", "new"}, ".");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("--exclude 'a.c' matched nothing in any target"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(kNoFile), std::string::npos) << o.err;
}

// Two names of one commit compare nothing: said with the commit; names of
// two commits say nothing of it.
TEST_F(EmptyReports, BothSidesOneCommitIsNamed) {
    const std::string id = head();
    const std::string same = "both sides are commit " + id + ": nothing can differ";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--diff", "HEAD..HEAD"}, {"--diff", "main", "HEAD"}, {"--diff", id + "..main"}}) {
        SCOPED_TRACE(args[1]);
        const Outcome o = run(args, "repo");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find(same), std::string::npos) << o.err;
    }
    const Outcome o = run({"--diff", "HEAD~1..HEAD"}, "repo");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.find("both sides are commit"), std::string::npos) << o.err;
}

// A date before the reference's log starts resolves to the log's oldest
// entry, as git resolves it; git's warning names the log's start. A date the
// log covers, or an entry by number, says nothing. The output is the
// comparison's all the same.
TEST_F(EmptyReports, ReflogDateBeforeTheLogIsNamedAsGitNamesIt) {
    const char* const warning = "warning: log for 'main' only goes back to 2024-01-10 10:00:00";
    const struct {
        const char* revision;
        bool warned;
    } cases[] = {
        {"main@{2020-01-01}", true},   {"main@{2020-01-01 12:00}", true},
        {"main@{2024-01-15}", false},  {"main@{1}", false},
        {"main@{10 years ago}", true}, {"main@{1 year ago}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.revision);
        const Outcome o = run({"--diff", c.revision, "HEAD", "-f", "csv"}, "repo");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find(warning) != std::string::npos, c.warned) << o.err;
        EXPECT_EQ(o.out.find("warning"), std::string::npos);
    }
    // git resolves a date before the log to its oldest entry: the first commit.
    const Outcome before =
        run({"--diff", "main@{2020-01-01}", "HEAD", "-f", "csv", "--summary"}, "repo");
    EXPECT_NE(before.out.find(head("HEAD~2")), std::string::npos) << before.out;
}

}  // namespace
