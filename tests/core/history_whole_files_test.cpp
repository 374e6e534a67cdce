// The history's rows against --diff's sums between the same commits, with
// versions above the whole-file size among them: both count such a version
// as read and compare it whole, and never pair it as moved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/diff.h"
#include "analysis/history.h"
#include "analysis/sources.h"
#include "support/files.h"

namespace {

using kwelt::test::shellQuote;

// Builds a repository of four commits and checks that each history row after the first has the
// same sums as a diff of that commit against the one before. The whole comparison runs twice, once
// with a whole-file size of 100 bytes and once with the default, so that the same big file is
// compared whole in one run and line by line in the other. The text overloads flatten the counts
// into strings, which lets a single expectation cover every figure and print both sides when they
// differ.
std::string text(const kwelt::LineCounts& c) {
    return std::to_string(c.totalLines) + "," + std::to_string(c.effectiveLines) + "," +
           std::to_string(c.commentLines) + "," + std::to_string(c.macroLines) + "," +
           std::to_string(c.blankLines);
}
std::string text(const kwelt::DiffCounts& c) {
    return "added " + text(c.added) + " changed " + text(c.changed) + " deleted " +
           text(c.deleted) + " same " + text(c.same);
}

TEST(HistoryWholeFiles, RowsAreTheDiffsOfTheirCommits) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
    ::setenv("TZ", "UTC", 1);
    kwelt::test::TempTree dir("kwelt-history-whole");
    const std::string repo = dir.folder("repo");
    // HOME points at the temporary folder and the system configuration is off, so the settings of
    // the machine's user cannot change what git does here.
    const std::string git = "cd " + shellQuote(repo) + " && HOME=" + shellQuote(dir.path()) +
                            " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
    int day = 10;
    auto commit = [&]() {
        const std::string date = "2024-01-" + std::to_string(day++) + "T10:00:00+0000";
        return std::system((git + "add -A && GIT_COMMITTER_DATE=" + date + " " + git +
                            "commit -qm c --date " + date)
                               .c_str());
    };
    std::string big, bigEdited;
    // Ten lines of 8 bytes and twenty of 9 make 260 bytes, above the limit of 100; the other files
    // have at most 14 bytes and stay below it.
    for (int i = 0; i < 30; ++i) big += "int b" + std::to_string(i) + ";\n";
    bigEdited = big;
    // Replaces the 7 bytes of "int b0;" and leaves the LF, so there are still 30 lines and the
    // first turns from code into a comment.
    bigEdited.replace(0, 7, "// b0;");
    ASSERT_EQ(std::system((git + "init -q .").c_str()), 0);
    kwelt::test::writeAll(repo + "/a.c", "int a;\n// a\n");
    kwelt::test::writeAll(repo + "/big.c", big);
    kwelt::test::writeAll(repo + "/keep.c", "int k;\nint l;\n");
    ASSERT_EQ(commit(), 0);
    kwelt::test::writeAll(repo + "/big.c", bigEdited);  // one line changed
    kwelt::test::writeAll(repo + "/keep.c", "int k;\nint m;\n");
    ASSERT_EQ(commit(), 0);
    // Two pure renames, one on each side of the 100-byte limit: a.c can still be paired as moved
    // when big.c cannot.
    ASSERT_EQ(std::system((git + "mv big.c moved.c && " + git + "mv a.c b.c").c_str()), 0);
    ASSERT_EQ(commit(), 0);
    // The old version has 259 bytes and the new one 11, so with the limit of 100 just one side of
    // this pair is above it.
    kwelt::test::writeAll(repo + "/moved.c", "int small;\n");  // big to small
    ASSERT_EQ(commit(), 0);

    for (const std::uint64_t limit : {std::uint64_t{100}, kwelt::DiffOptions{}.wholeFileSize}) {
        SCOPED_TRACE("whole-file size " + std::to_string(limit));
        kwelt::Sources sources;
        sources.masks = "*.c";
        kwelt::HistoryOptions options;
        options.jobs = 2;
        // One row per commit is what makes neighbouring rows comparable with a diff of two
        // revisions.
        options.by = kwelt::HistoryPeriod::commit;
        options.wholeFileSize = limit;
        kwelt::HistoryResult history;
        std::string error;
        ASSERT_TRUE(kwelt::runHistory(repo, "HEAD", sources, options, history, error)) << error;
        ASSERT_EQ(history.rows.size(), 4u);
        EXPECT_TRUE(history.unreadable.empty());
        // The first row has no earlier row to diff against, so the loop starts at the second.
        for (std::size_t k = 1; k < history.rows.size(); ++k) {
            SCOPED_TRACE("commit " + std::to_string(k + 1));
            kwelt::Sources oldSide = sources, newSide = sources;
            auto source =
                kwelt::Source::of(kwelt::Source::Kind::revision, history.rows[k - 1].commit);
            source.repository = repo;
            oldSide.items = {source};
            source.text = history.rows[k].commit;
            newSide.items = {source};
            kwelt::DiffOptions diffOptions;
            // Without renames the diff would count a.c and b.c as deleted and added, and the third
            // commit's sums would differ from the history's.
            diffOptions.renames = true;
            diffOptions.wholeFileSize = limit;
            kwelt::DiffResult diff;
            ASSERT_TRUE(kwelt::diffSources(oldSide, newSide, diffOptions, {}, diff, error))
                << error;
            EXPECT_EQ(text(history.rows[k].changes), text(diff.sums));
        }
        // The two ways the big file's versions were compared.
        const kwelt::DiffCounts& edited = history.rows[1].changes;
        if (limit == 100) {
            EXPECT_EQ(edited.deleted.totalLines, 30);  // all of big.c
            EXPECT_EQ(edited.changed.totalLines, 1);   // keep.c's line
        } else {
            EXPECT_EQ(edited.deleted.totalLines, 0);
            EXPECT_EQ(edited.changed.totalLines, 2);  // a line of each
        }
        // A big file renamed pairs with nothing: deleted and added whole.
        EXPECT_EQ(history.rows[2].changes.added.totalLines, limit == 100 ? 30 : 0);
    }
}

}  // namespace
