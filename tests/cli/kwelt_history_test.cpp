// kwelt-count --history end to end: a generated repository as a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"
#include "support/xlsx_check.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

using kwelt::test::Outcome;

// The rows of a CSV (header and totals included), split at commas; the
// history's cells hold no commas or quotes but the quoted date.
std::vector<std::vector<std::string>> csvCells(const std::string& csv) {
    // Rows may differ in length, as nothing is padded to the header's width, so a test checks the
    // row count before it indexes. Empty text gives no rows at all.
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < csv.size()) {
        // A last line without a newline makes end npos. The length end - at is then larger than
        // what is left, and substr cuts it at the end of the text, so that row is kept.
        const std::size_t end = csv.find('\n', at);
        std::string line = csv.substr(at, end - at);
        // Stepping past the newline ends the loop right after a final one, so a closing newline
        // adds no empty row.
        at = end == std::string::npos ? csv.size() : end + 1;
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (const char c : line) {
            // A quote switches the state and is itself dropped: "a,b",c gives the cells a,b and c.
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        // The last cell has no comma behind it and is added here, even when empty: "a," gives two
        // cells, and an empty line gives one empty cell.
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// GoogleTest builds a new fixture for each test, so a test may add commits, branches or caches
// without changing what another sees. A failed ASSERT in SetUp keeps the test body from running on
// half a repository.
class KweltHistory : public ::testing::Test {
protected:
    // A small repository: three commits in two months, a tag on the second.
    void SetUp() override {
        // The repository is a folder inside dir_, not dir_ itself. What the tests put beside it,
        // such as h.csv, h.xlsx and the cache, is therefore never picked up by "git add -A" or
        // counted.
        repo_ = dir_.folder("repo");
        dir_.folder("repo/src/sub");
        dir_.folder("repo/doc");
        ASSERT_EQ(git("init -q ."), 0);
        // One line each of code, comment, macro and blank. With s.h (1), d.c (2) and keep.h (1)
        // the first commit has 8 lines in 4 files; notes.txt falls outside the default masks.
        writeAll(repo_ + "/src/a.c", "int a;\n// c\n#define X\n\n");
        writeAll(repo_ + "/src/sub/s.h", "s;\n");
        writeAll(repo_ + "/doc/d.c", "d;\nd;\n");
        // Keeps the doc folder in the work tree after d.c is removed, since git drops a folder it
        // has emptied and a later test names doc as a target.
        writeAll(repo_ + "/doc/keep.h", "#k\n");
        writeAll(repo_ + "/notes.txt", "text\n");
        ASSERT_EQ(commit("2024-01-10T10:00:00", "one"), 0);
        // One comment line is changed and one code line added, so the second commit gives
        // different numbers for changed and added lines.
        writeAll(repo_ + "/src/a.c", "int a;\n// changed\n#define X\n\nint b;\n");
        ASSERT_EQ(commit("2024-01-20T10:00:00", "two"), 0);
        // An annotated tag is an object of its own, so --by tag has to go through it to reach the
        // commit.
        ASSERT_EQ(git("tag -a v1 -m v1"), 0);
        ASSERT_EQ(git("rm -q doc/d.c"), 0);
        // One file goes and one comes, so the file count stays at 4 although the content differs.
        writeAll(repo_ + "/src/n.cpp", "x;\n");
        ASSERT_EQ(commit("2024-02-05T10:00:00", "three"), 0);
    }
    int git(const std::string& args) { return kwelt::test::gitIn(repo_, args); }
    // Both dates are fixed because git would otherwise stamp the current time, and the expected
    // periods would move. The variables stand after the && so that they apply to the commit. The
    // message goes to the shell unquoted and has to be a single word.
    int commit(const std::string& date, const std::string& message) {
        return git("add -A && GIT_COMMITTER_DATE=" + date + " GIT_AUTHOR_DATE=" + date +
                   " git -c user.name=t -c user.email=t@t commit -qm " + message);
    }
    // An empty cwd means the repository. The environment text is put before the command as shell
    // assignments, after TZ=UTC, which keeps the printed dates and the period limits the same on
    // any machine.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& environment = "") {
        return kwelt::test::runKweltCountIn(cwd.empty() ? repo_ : cwd, args, dir_.path(),
                                            "TZ=UTC " + environment);
    }
    TempTree dir_{"kwelt-cli-history"};
    std::string repo_;
};

// The generated history of a few dozen commits, checked against checkouts
// and git's own diff (tests/cli/history_check.py says how).
TEST_F(KweltHistory, EveryRowMatchesCheckoutsAndGitDiff) {
    TempTree scratch("kwelt-history-check");
    // Both output streams of the script go to the report file, so a failure can show what it
    // found.
    const std::string cmd =
        std::string(KWELT_TEST_PYTHON) + " " +
        shellQuote(std::string(KWELT_SOURCE_DIR) + "/tests/cli/history_check.py") + " " +
        shellQuote(KWELT_COUNT_EXE) + " " + shellQuote(scratch.path()) + " >" +
        shellQuote(scratch / "report") + " 2>&1";
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only once
    // WIFEXITED holds.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readAll(scratch / "report");
}

TEST_F(KweltHistory, RowsByPeriod) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> labels;
    };
    // Without --by the rows are months, so the two January commits share one. The weeks are ISO
    // weeks: 2024 began on a Monday, so January 10 lies in week 2 (8th to 14th), January 20 in
    // week 3, and February 5 is the Monday of week 6.
    const Case cases[] = {
        {{"--history"}, {"2024/01", "2024/02"}},
        {{"--history", "--by", "day"}, {"2024/01/10", "2024/01/20", "2024/02/05"}},
        {{"--history", "--by", "week"}, {"2024-W02", "2024-W03", "2024-W06"}},
        {{"--history", "--by", "tag"}, {"v1"}},
        {{"--history", "--since", "2024-01-15"}, {"2024/01", "2024/02"}},
        {{"--history", "--until", "2024-01-20"}, {"2024/01"}},
        {{"--history", "HEAD~1"}, {"2024/01"}},
        {{"--history", "HEAD~2..HEAD", "--by", "commit"}, {}},  // two rows, labelled by id
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        ASSERT_EQ(o.status, 0) << c.args.back() << o.err;
        const auto rows = csvCells(o.out);
        std::vector<std::string> labels;
        // Leaves out the header and the totals. Writing i + 1 < size instead of i < size - 1
        // avoids an unsigned wrap when there are no rows.
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) labels.push_back(rows[i][0]);
        // An empty list marks the case whose labels are commit ids, where the number of rows is
        // checked instead. HEAD~2..HEAD leaves out HEAD~2 itself, so two of the three commits
        // remain.
        if (c.labels.empty()) {
            EXPECT_EQ(labels.size(), 2u) << o.out;
        } else {
            EXPECT_EQ(labels, c.labels) << c.args.back();
        }
        EXPECT_EQ(rows.back()[0], "合計");
    }
}

// A period's row: totals at its last commit, changes since the row before.
// --since starts the first row from the commit before it, not from nothing.
TEST_F(KweltHistory, ChangesSinceThePreviousRow) {
    const auto all = csvCells(run({"--history", "--by", "commit"}).out);
    // Header, three commits and totals. Cells 3 to 8 hold the file count and the five line counts;
    // then come groups of five for added (from 9), changed (from 14) and deleted lines (from 19).
    ASSERT_EQ(all.size(), 5u);
    // Header: 期間,コミット,日付,ファイル数,全行数..空行数,追加全行数..
    EXPECT_EQ(all[0][3], "ファイル数");
    EXPECT_EQ(all[0][9], "追加全行数");
    EXPECT_EQ(all[1][3], "4");  // a.c, s.h, d.c, keep.h
    EXPECT_EQ(all[1][4], "8");
    // The first row has no row before it, so its 8 lines count as added.
    EXPECT_EQ(all[1][9], "8");   // all added
    EXPECT_EQ(all[2][9], "1");   // int b;
    EXPECT_EQ(all[2][14], "1");  // the comment changed
    EXPECT_EQ(all[3][3], "4");   // d.c gone, n.cpp come
    EXPECT_EQ(all[3][19], "2");  // d.c's two lines deleted
    // Local time (UTC here), named by its offset.
    EXPECT_EQ(all[2][2], "2024/01/20 10:00:00 +00:00");
    // The second commit has 9 lines. Were its row measured from nothing it would show 9 added;
    // being equal to the row of the full run, it must show 1.
    const auto since = csvCells(run({"--history", "--by", "commit", "--since", "2024-01-15"}).out);
    ASSERT_EQ(since.size(), 4u);
    EXPECT_EQ(since[1], all[2]);
    EXPECT_EQ(since[2], all[3]);
}

TEST_F(KweltHistory, FoldersMasksAndExclusions) {
    struct Case {
        std::vector<std::string> history;
        std::vector<std::string> count;  // the same files counted in the work tree (= HEAD)
    };
    // SetUp ends with a commit, so the work tree equals HEAD and a plain count of the same
    // selection must agree with the last row of the history.
    const Case cases[] = {
        {{"--history", "src"}, {"-r", "src"}},
        {{"--history", "src/sub", "doc"}, {"-r", "src/sub", "doc"}},
        {{"--history", "-m", "*.c"}, {"-r", "-m", "*.c", "."}},
        {{"--history", "--exclude", "sub"}, {"-r", "--exclude", "sub", "."}},
        {{"--history", "--no-recursive", "src"}, {"--no-recursive", "src"}},
        {{"--history", "-m", "*.txt;*.c"}, {"-r", "-m", "*.txt;*.c", "."}},
    };
    for (const Case& c : cases) {
        const Outcome h = run(c.history);
        ASSERT_EQ(h.status, 0) << h.err;
        std::vector<std::string> args = c.count;
        args.push_back("--summary");
        const Outcome n = run(args);
        const auto history = csvCells(h.out), count = csvCells(n.out);
        // Guards the index below: with a header, one period and the totals, size() - 2 is a
        // period's row.
        ASSERT_GE(history.size(), 3u);
        const auto& last = history[history.size() - 2];
        // ファイル数 and the five counts against the count's summary.
        EXPECT_EQ(std::vector<std::string>(last.begin() + 3, last.begin() + 9),
                  std::vector<std::string>(count.back().begin() + 1, count.back().begin() + 7))
            << c.history.back();
    }
}

TEST_F(KweltHistory, EveryFormat) {
    const Outcome json = run({"--history", "-f", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"by\": \"month\""), std::string::npos);
    EXPECT_NE(json.out.find("\"period\": \"2024/02\""), std::string::npos);
    EXPECT_NE(json.out.find("\"date\": \"2024-02-05T10:00:00+00:00\""), std::string::npos);
    // Parsing proves the output is valid JSON, which the text searches above cannot. It reads the
    // stdout file the JSON run left in dir_, so it has to come before the next run.
    const std::string check = std::string(KWELT_TEST_PYTHON) +
                              " -c 'import json,sys; d=json.load(sys.stdin); "
                              "assert len(d[\"rows\"]) == 2 and d[\"rows\"][1][\"files\"] == 4' <" +
                              shellQuote(dir_ / "stdout");
    EXPECT_EQ(std::system(check.c_str()), 0) << json.out;

    const Outcome table = run({"--history", "-f", "table", "--width", "0"});
    ASSERT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("2024/02"), std::string::npos);
    EXPECT_NE(table.out.find("合計"), std::string::npos);

    // The same history as CSV serves as the reference for the workbook's cells.
    const Outcome csv = run({"--history"});
    const Outcome xlsx = run({"--history", "-f", "xlsx", "-o", dir_ / "h.xlsx"});
    ASSERT_EQ(xlsx.status, 0) << xlsx.err;
    writeAll(dir_ / "h.csv", csv.out);
    // The dates are dates, and a chart sheet draws the five counts of the rows.
    EXPECT_EQ(kwelt::test::xlsxMismatches(dir_ / "h.xlsx", dir_ / "h.csv", "推移", "0,1,2d",
                                          "推移,グラフ"),
              "");
    // Cells 4 to 8 of a row are columns E to I. Row 1 is the header and the two months are rows 2
    // and 3, so each series must end at row 3 and leave out the totals in row 4. The script stands
    // in single quotes for the shell, hence \x27 for a quote inside it.
    const std::string chart =
        std::string(KWELT_TEST_PYTHON) +
        " -c 'import re,sys,zipfile; x=zipfile.ZipFile(sys.argv[1]).read(\"xl/charts/chart1.xml\")"
        ".decode(); assert \"<c:lineChart>\" in x; "
        "v=re.findall(\"<c:val><c:numRef><c:f>([^<]*)</c:f>\", x); "
        "assert v == [\"\\x27推移\\x27!$%s$2:$%s$3\" % (c, c) for c in \"EFGHI\"], v' " +
        shellQuote(dir_ / "h.xlsx");
    EXPECT_EQ(std::system(chart.c_str()), 0);
}

TEST_F(KweltHistory, BadInputsAreUsageErrors) {
    TempTree outside("kwelt-no-repo");
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::string message;
    };
    // An empty cwd runs the case in the repository. 2024-02-30 has the right form but is no
    // calendar day, and HEAD^{tree} does exist but is a tree, not a commit.
    const Case cases[] = {
        {{"--history"}, outside.path(), "not in a git repository"},
        {{"--history", "nosuchrev"}, "", "unknown revision 'nosuchrev'"},
        {{"--history", "HEAD..HEAD"}, "", "no commit in 'HEAD..HEAD'"},
        {{"--history", "--since", "2030-01-01"}, "", "no commit in 'HEAD' between the dates"},
        {{"--history", "HEAD", "v1"}, "", "one revision or range"},
        {{"--history", "src", outside.path()}, "", "folders of the work tree"},
        {{"--history", "--by", "year"}, "", "unknown period 'year'"},
        {{"--history", "--since", "2024-02-30"}, "", "invalid date '2024-02-30'"},
        {{"--history", "--since", "yesterday"}, "", "invalid date 'yesterday'"},
        {{"--by", "day", "src"}, "", "--by is for --history"},
        {{"--cache", "src"}, "", "--cache is for --history"},
        {{"--history", "--diff"}, "", "--history takes no --diff"},
        {{"--history", "--summary"}, "", "--history takes no --summary"},
        {{"--history", "--since", "2024-02-01", "--until", "2024-01-01"}, "", "is later than"},
        {{"--history", "HEAD^{tree}"}, "", "names no commit"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args, c.cwd);
        EXPECT_EQ(o.status, 2) << c.args.back() << ": " << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args.back() << ": " << o.err;
        // A refused run must leave standard output empty, so that a pipe or a redirected file gets
        // no partial report.
        EXPECT_EQ(o.out, "");
    }
}

// A shallow clone is counted from its oldest commit where the range reaches
// its end (which commit is named), and read where the range stays inside it.
TEST_F(KweltHistory, ShallowHistory) {
    const std::string clone = dir_ / "shallow";
    ASSERT_EQ(std::system(("git clone -q --depth 2 file://" + repo_ + " " + shellQuote(clone) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    // Reaching the cut is a warning, not an error: the status stays 0 and the message goes to
    // stderr.
    const Outcome whole = run({"--history"}, clone);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.err.find("the history is shallow: counted from commit "), std::string::npos)
        << whole.err;
    // Only the newest commit is in this range, and its base HEAD~1 is still present in the clone.
    const Outcome inside = run({"--history", "HEAD~1..HEAD"}, clone);
    EXPECT_EQ(inside.status, 0) << inside.err;
}

// Merges: the first parent's chain alone, the merged branch's work counted
// in the merge commit's row.
TEST_F(KweltHistory, MergesFollowTheFirstParent) {
    // The branch starts at the second commit, so it and the main line have diverged and both hold
    // work of their own.
    ASSERT_EQ(git("checkout -q -b side HEAD~1"), 0);
    writeAll(repo_ + "/src/side.c", "a;\nb;\n");
    ASSERT_EQ(commit("2024-02-10T10:00:00", "side"), 0);
    // The dash returns to the branch checked out before, whatever name git gave it at init.
    ASSERT_EQ(git("checkout -q -"), 0);
    ASSERT_EQ(git("-c core.editor=true merge -q --no-ff side -m merged"), 0);
    const auto rows = csvCells(run({"--history", "--by", "commit"}).out);
    // A row for the side commit itself would make this 7.
    ASSERT_EQ(rows.size(), 6u);  // three commits, the merge, header, totals
    EXPECT_EQ(rows[4][9], "2");  // side.c's lines, added in the merge's row
}

// --cache: the same rows from a second run, and from a damaged cache, which
// is replaced.
TEST_F(KweltHistory, CacheGivesTheSameRows) {
    // Moves the cache into the test's own folder, so the first cached run finds it empty and the
    // user's cache is left alone.
    const std::string env = "XDG_CACHE_HOME=" + shellQuote(dir_ / "cache");
    const Outcome plain = run({"--history", "--by", "commit"});
    const Outcome first = run({"--history", "--by", "commit", "--cache"}, "", env);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, plain.out);
    const Outcome second = run({"--history", "--by", "commit", "--cache"}, "", env);
    EXPECT_EQ(second.out, plain.out);
    // Overwrites two bytes at offset 40. With conv=notrunc the file keeps its length, so its size
    // does not give the damage away. The command also fails if no cache file was written, which
    // shows that --cache stored something.
    ASSERT_EQ(std::system(("f=$(ls " + shellQuote(dir_ / "cache/kwelt") +
                           "/history-*.bin) && printf 'XX' | dd of=\"$f\" bs=1 seek=40 "
                           "conv=notrunc 2>/dev/null")
                              .c_str()),
              0);
    const Outcome damaged = run({"--history", "--by", "commit", "--cache"}, "", env);
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    EXPECT_EQ(damaged.out, plain.out);
}

}  // namespace
