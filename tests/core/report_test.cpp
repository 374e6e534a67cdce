// The views every format writes: files, a subtotal per folder, the totals
// alone, the changes since a saved run; their order and row limit; the table
// format's width; the JSON shape and reading it back.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "analysis/display_text.h"
#include "analysis/output_formats.h"
#include "analysis/report.h"
#include "analysis/saved_run.h"
#include "support/files.h"
#include "support/whole_file.h"

namespace {

using kwelt::Column;
using kwelt::LineCounts;
using kwelt::Report;
using kwelt::ReportOptions;
using kwelt::View;

// Fills in what a run over these paths would leave behind: all statuses ok and sums added up from
// counts. The two lists go by index, so counts needs one entry per path, in the same order. Tests
// that want another status overwrite r.statuses afterwards.
kwelt::RunResult resultOf(std::vector<std::string> paths, std::vector<LineCounts> counts) {
    kwelt::RunResult r;
    r.paths = std::move(paths);
    r.counts = std::move(counts);
    // The size comes from r.paths because the parameter has been moved from by now.
    r.statuses.assign(r.paths.size(), kwelt::platform::OpenStatus::ok);
    for (const auto& c : r.counts) r.sums += c;
    return r;
}

// Builds counts that add up: the total is effective plus comment, and the last two counts stay 0.
// lines(1, 2) gives a total of 3, lines(4) a total of 4. Tests that need other combinations build
// LineCounts directly.
LineCounts lines(std::int64_t effective, std::int64_t comment = 0) {
    return {effective + comment, effective, comment, 0, 0};
}

// Every row as its cells joined by "|", header and totals included.
std::vector<std::string> rows(const Report& report) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < report.rowCount(); ++r) {
        // An empty cell still gets its separator, so a totals row without a number starts with "|"
        // and two empty cells in front give "||". The expected strings below rely on that.
        std::string line;
        for (std::size_t c = 0; c < report.columns().size(); ++c)
            line += (c > 0 ? "|" : "") + report.cellText(r, c);
        out.push_back(line);
    }
    return out;
}

// Sends the run through the same path as a real save: look the format up by name, write a file in
// a temporary folder, read its bytes back. The lookup result is dereferenced unchecked, so format
// has to be a known name. A failed save is recorded with its message, but the test goes on to
// compare whatever was read.
std::string written(const char* format, const kwelt::RunResult& run,
                    const kwelt::OutputOptions& options) {
    kwelt::test::TempTree dir;
    std::string error;
    kwelt::ResultTable table(run);
    EXPECT_TRUE(
        kwelt::saveOutput(dir / "out", *kwelt::findOutputFormat(format), table, options, &error))
        << error;
    return kwelt::test::readAll(dir / "out");
}

// A project p: files in the top folder, in src, in src/lib and in tests; the
// run's order is the expansion's (subfolders first).
const kwelt::RunResult kProject =
    resultOf({"p/src/lib/x.c", "p/src/lib/y.c", "p/src/a.c", "p/tests/t.c", "p/top.c"},
             {lines(1), lines(2), lines(4), lines(8), lines(16)});

// ---- files --------------------------------------------------------------------

TEST(FilesView, IsTheResultTableWithItsOrderAndNumbers) {
    // The table is sorted before the Report is built, and the report gets default options. With no
    // sort column of its own it has to take over the order it finds, not go back to the run's
    // order.
    kwelt::ResultTable table(kProject);
    table.sortBy(Column::total, true);  // as the window's header click leaves it
    const Report report(table, {});
    // Stops the test on a mismatch, because the loop below uses one row index for both tables. Row
    // 0 is the header, so the titles are compared as well.
    ASSERT_EQ(report.rowCount(), table.rowCount());
    for (std::size_t r = 0; r < table.rowCount(); ++r)
        for (std::size_t c = 0; c < kwelt::kResultColumns; ++c)
            EXPECT_EQ(report.cellText(r, c), table.cellText(r, kwelt::kAllColumns[c]));
}

// The number is a file's place in the run, given before sorting: p/top.c is fifth in kProject and
// stays 5 at the head of the list. The totals ignore the limit: the two rows shown add up to 24,
// yet the last row says 31.
TEST(FilesView, SortAndTopKeepNumbersAndTheWholeRunsTotals) {
    ReportOptions options;
    options.sortColumn = Column::total;
    options.sortDescending = true;
    options.top = 2;
    // The ResultTable is a temporary that ends with this statement, while the report is read
    // afterwards. A Report therefore has to take what it needs while it is being constructed and
    // may not refer back to the table.
    const Report report(kwelt::ResultTable(kProject), options);
    EXPECT_EQ(rows(report), (std::vector<std::string>{
                                "No.|ファイル名|全行数|実効行数|コメント行数|マクロ行数|空行数",
                                "5|p/top.c|16|16|0|0|0",
                                "4|p/tests/t.c|8|8|0|0|0",
                                "|合計|31|31|0|0|0",
                            }));
}

// ---- folders --------------------------------------------------------------------

struct FolderCase {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation,
    // so it must be unique and made of letters, digits or underscores, as gtest requires.
    const char* name;
    kwelt::RunResult run;
    // How many levels below the top get a row of their own: 0 is the top alone, 1 adds its direct
    // subfolders, and nullopt sets no limit. Deeper files still count in the rows above them.
    std::optional<int> depth;
    std::vector<std::string> rows;  // "folder|files|total" below the header
};

class FolderView : public ::testing::TestWithParam<FolderCase> {};

// The counts in kProject are distinct powers of two, so a sum shows which files went into it:
// p/src has 7 = 1 + 2 + 4, its own a.c plus the two files in lib. Folder rows overlap for that
// reason, and the totals row has to come from the files: adding up the rows 31, 7, 3 and 8 would
// give 49 instead of 31.
TEST_P(FolderView, EachFolderSumsItsFilesAndSubfolders) {
    ReportOptions options;
    options.view = View::byFolder;
    options.folderDepth = GetParam().depth;
    const Report report(kwelt::ResultTable(GetParam().run), options);
    std::vector<std::string> got;
    // Starts at 1 to skip the header. The first three cells are enough here: folder, number of
    // files, total lines.
    for (std::size_t r = 1; r < report.rowCount(); ++r)
        got.push_back(report.cellText(r, 0) + "|" + report.cellText(r, 1) + "|" +
                      report.cellText(r, 2));
    EXPECT_EQ(got, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FolderView,
    ::testing::Values(
        // Parents before children, children in the order the run reached them.
        FolderCase{"EveryLevel",
                   kProject,
                   std::nullopt,
                   {"p|5|31", "p/src|3|7", "p/src/lib|2|3", "p/tests|1|8", "合計|5|31"}},
        FolderCase{"DepthZeroIsTheTopFolder", kProject, 0, {"p|5|31", "合計|5|31"}},
        FolderCase{"DepthOne", kProject, 1, {"p|5|31", "p/src|3|7", "p/tests|1|8", "合計|5|31"}},
        // The top is the deepest folder above every file, wherever they lie.
        FolderCase{"TopBelowAChain",
                   resultOf({"/a/b/c/x.c", "/a/b/c/d/y.c"}, {lines(1), lines(2)}),
                   0,
                   {"/a/b/c|2|3", "合計|2|3"}},
        FolderCase{"FilesOfTheCurrentFolder",
                   resultOf({"x.c", "sub/y.c"}, {lines(1), lines(2)}),
                   std::nullopt,
                   {".|2|3", "sub|1|2", "合計|2|3"}},
        FolderCase{"RootWithItsDoubledSlash",
                   resultOf({"//x.c", "//lib/y.c"}, {lines(1), lines(2)}),
                   std::nullopt,
                   {"/|2|3", "//lib|1|2", "合計|2|3"}},
        // Absolute and relative paths share no folder: each root is a top.
        FolderCase{"NoCommonFolder",
                   resultOf({"/abs/x.c", "rel/y.c"}, {lines(1), lines(2)}),
                   0,
                   {"/|1|1", ".|1|2", "合計|2|3"}},
        FolderCase{"FileReachedTwiceCountsTwice",
                   resultOf({"s/x.c", "s/x.c"}, {lines(1), lines(1)}),
                   std::nullopt,
                   {"s|2|2", "合計|2|2"}},
        FolderCase{"NoFiles", resultOf({}, {}), std::nullopt, {"合計|0|0"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Sorting replaces the tree order, so a parent no longer has to precede its children. By total the
// order is p 31, p/tests 8, p/src 7, p/src/lib 3. The limit of 2 then drops p/src, although the
// tree lists it before p/tests, and the totals still cover all five files.
TEST(FolderView, SortsAndLimitsFolderRows) {
    ReportOptions options;
    options.view = View::byFolder;
    options.sortColumn = Column::total;
    options.sortDescending = true;
    options.top = 2;
    const Report report(kwelt::ResultTable(kProject), options);
    EXPECT_EQ(rows(report),
              (std::vector<std::string>{
                  "フォルダ名|ファイル数|全行数|実効行数|コメント行数|マクロ行数|空行数",
                  "p|5|31|31|0|0|0",
                  "p/tests|1|8|8|0|0|0",
                  "合計|5|31|31|0|0|0",
              }));
}

// The report has a header and a totals row and nothing between them. The column that holds the
// word for the total has no title, which is why the expected header begins with "|".
TEST(SummaryView, IsTheTotalsRowWithTheNumberOfFiles) {
    ReportOptions options;
    options.view = View::summary;
    options.top = 1;  // no rows to limit
    const Report report(kwelt::ResultTable(kProject), options);
    EXPECT_EQ(rows(report), (std::vector<std::string>{
                                "|ファイル数|全行数|実効行数|コメント行数|マクロ行数|空行数",
                                "合計|5|31|31|0|0|0",
                            }));
}

// ---- compare ----------------------------------------------------------------------

TEST(CompareView, PairsFilesByPathAndOccurrence) {
    kwelt::SavedRun base;
    // The saved side lists dup.c twice, and its order matters: the first entry, with 2 lines,
    // belongs to the first dup.c of the new run and the second, with 3, to the second.
    base.paths = {"a.c", "dup.c", "dup.c", "gone.c", "same.c", "bad\xEF\xBF\xBD.c"};
    base.counts = {lines(1), lines(2), lines(3), lines(4), lines(5), lines(6)};
    // dup.c twice before, three times now: the third is new. The path that is
    // no UTF-8 was saved with U+FFFD and is still itself.
    const kwelt::RunResult now =
        resultOf({"same.c", "dup.c", "new.c", "dup.c", "a.c", "dup.c", "bad\xFF.c"},
                 {lines(5), lines(2), lines(7), lines(1), lines(1, 1), lines(9), lines(6)});
    // The first dup.c is 2 against 2 and so unchanged, the second is 1 against 3 and gives -2, and
    // the third has no partner and shows its full 9. Unchanged files get no row, but the numbers
    // skip over them: same.c is 1 and dup.c is 2, so new.c starts the list at 3. Removed files
    // follow at the end with negated counts and no number, as they have no place in this run.
    ReportOptions options;
    options.view = View::compare;
    options.base = &base;
    const Report report(kwelt::ResultTable(now), options);
    EXPECT_EQ(rows(report),
              (std::vector<std::string>{
                  "No.|変化|ファイル名|全行数|実効行数|コメント行数|マクロ行数|空行数",
                  "3|追加|new.c|7|7|0|0|0",
                  "4|変更|dup.c|-2|-2|0|0|0",
                  "5|変更|a.c|1|0|1|0|0",
                  "6|追加|dup.c|9|9|0|0|0",
                  "|削除|gone.c|-4|-4|0|0|0",
                  "||合計|11|10|1|0|0",
              }));
    // The tally includes what the rows leave out: same.c, the first dup.c and the file with the
    // bad byte are the three unchanged ones. The base total is 1 + 2 + 3 + 4 + 5 + 6 = 21. The new
    // run has 32 lines, which gives the 11 in the totals row above.
    const Report::Tally t = report.tally();
    EXPECT_EQ(t.added, 2u);
    EXPECT_EQ(t.removed, 1u);
    EXPECT_EQ(t.changed, 2u);
    EXPECT_EQ(t.unchanged, 3u);
    EXPECT_EQ(report.baseFiles(), 6u);
    EXPECT_EQ(report.baseTotals().totalLines, 21);
}

// Paths pair after the same normalisation on both sides: a run saved from
// "." finds itself from "./", from "src//" or from the absolute path.
TEST(CompareView, PathsPairWhicheverWayTheTargetWasWritten) {
    // A relative path is put behind the folder, and an absolute one ignores it. An empty folder
    // leaves a relative path relative. "." segments, doubled slashes and a trailing slash go away,
    // but ".." is kept: the expected "/home/u/q/../p/a.c" is not shortened to "/home/u/p/a.c".
    // With the folder "/" no second slash is added.
    const struct {
        const char* path;
        const char* folder;
        const char* compared;
    } cases[] = {
        {"./src/a.c", "", "src/a.c"},
        {".//src/a.c", "", "src/a.c"},
        {"src//./a.c", "", "src/a.c"},
        {"./src/a.c", "/home/u/p", "/home/u/p/src/a.c"},
        {"/home/u/p/src/a.c", "/elsewhere", "/home/u/p/src/a.c"},
        {"//home//u/./p/", "", "/home/u/p"},
        {"../p/a.c", "/home/u/q", "/home/u/q/../p/a.c"},
        {"a.c", "/", "/a.c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kwelt::comparedPath(c.path, c.folder), c.compared)
            << c.path << " from " << c.folder;

    kwelt::SavedRun base;
    base.paths = {"./src/a.c", "./src/b.c"};
    base.counts = {lines(1), lines(2)};
    // One path is absolute and one relative, and both meet their saved partner under
    // /home/u/p/src. Only b.c differs, 3 lines against 2.
    const kwelt::RunResult now =
        resultOf({"/home/u/p/src/a.c", ".//src/b.c"}, {lines(1), lines(3)});
    ReportOptions options;
    options.view = View::compare;
    options.base = &base;
    options.currentFolder = "/home/u/p";
    const Report report(kwelt::ResultTable(now), options);
    EXPECT_EQ(report.tally().unchanged, 1u);
    EXPECT_EQ(report.tally().changed, 1u);
    // Neither side may have a file left over. A path that failed to pair would show up twice, once
    // as added and once as removed.
    EXPECT_EQ(report.tally().added + report.tally().removed, 0u);
    EXPECT_TRUE(kwelt::anyFilePairs(now, base, "/home/u/p"));
    // The same src/a.c under another project's folder is no match: the saved path becomes
    // /home/u/p/src/a.c, this one stays under /home/u/q.
    EXPECT_FALSE(
        kwelt::anyFilePairs(resultOf({"/home/u/q/src/a.c"}, {lines(1)}), base, "/home/u/p"));
}

// The sort key is the signed difference: b.c went from 10 to 30 and leads with 20, a.c went from
// 10 to 5 and follows with -5. Number and kind of change come first in a row, so the name is cell
// 2 and the total cell 3. Row 0 is the header.
TEST(CompareView, SortsByTheDifference) {
    kwelt::SavedRun base;
    base.paths = {"a.c", "b.c"};
    base.counts = {lines(10), lines(10)};
    const kwelt::RunResult now = resultOf({"a.c", "b.c"}, {lines(5), lines(30)});
    ReportOptions options;
    options.view = View::compare;
    options.base = &base;
    options.sortColumn = Column::total;
    options.sortDescending = true;
    const Report report(kwelt::ResultTable(now), options);
    EXPECT_EQ(report.cellText(1, 2), "b.c");
    EXPECT_EQ(report.cellText(1, 3), "20");
    EXPECT_EQ(report.cellText(2, 3), "-5");
}

// ---- formats ------------------------------------------------------------------------

TEST(ViewFormats, EveryFormatWritesTheView) {
    // Depth 1 hides p/src/lib, but its two files stay in the figures of p/src, 3 files and 7
    // lines, whichever format writes them.
    kwelt::OutputOptions options;
    options.report.view = View::byFolder;
    options.report.folderDepth = 1;
    EXPECT_EQ(written("csv", kProject, options),
              "フォルダ名,ファイル数,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "p,5,31,31,0,0,0\n"
              "p/src,3,7,7,0,0,0\n"
              "p/tests,1,8,8,0,0,0\n"
              "合計,5,31,31,0,0,0\n");
    // Columns are padded by display width, not by bytes or characters. A Japanese character takes
    // two columns, so the first heading is 10 wide, and so is the second. With the gap of 2
    // between them, the 5 in the row of p ends at column 22, as does the 5 in the totals row,
    // whose label is 4 columns wide.
    EXPECT_EQ(written("table", kProject, options),
              "フォルダ名  ファイル数  全行数  実効行数  コメント行数  マクロ行数  空行数\n"
              "--------------------------------------------------------------------------\n"
              "p                    5      31        31             0           0       0\n"
              "p/src                3       7         7             0           0       0\n"
              "p/tests              1       8         8             0           0       0\n"
              "--------------------------------------------------------------------------\n"
              "合計                 5      31        31             0           0       0\n");
    // JSON keeps the totals out of the row list: they are an object of their own after it. A
    // reader can add up or walk the rows without having to recognise a totals row by its label.
    EXPECT_EQ(
        written("json", kProject, options),
        "{\n  \"schema\": 1,\n  \"view\": \"folders\",\n  \"folders\": [\n"
        "    {\"path\": \"p\", \"files\": 5, \"total\": 31, \"effective\": 31, \"comment\": 0, "
        "\"macro\": 0, \"blank\": 0},\n"
        "    {\"path\": \"p/src\", \"files\": 3, \"total\": 7, \"effective\": 7, \"comment\": 0, "
        "\"macro\": 0, \"blank\": 0},\n"
        "    {\"path\": \"p/tests\", \"files\": 1, \"total\": 8, \"effective\": 8, \"comment\": "
        "0, \"macro\": 0, \"blank\": 0}\n  ],\n"
        "  \"totals\": {\"files\": 5, \"total\": 31, \"effective\": 31, \"comment\": 0, "
        "\"macro\": 0, \"blank\": 0}\n}\n");

    // Starts from fresh report options, so the folder depth set above does not carry over into the
    // summary.
    options.report = {};
    options.report.view = View::summary;
    options.encoding = kwelt::TextEncoding::cp932;
    std::string cp932Header;
    // The converted text runs from the header through the label of the totals row and so takes in
    // all the Japanese text. The rest is ASCII, which has the same bytes in CP932, and can be
    // appended as it is. If the conversion fails there is nothing to compare with, hence the
    // ASSERT.
    ASSERT_TRUE(kwelt::test::utf8ToCp932(
        ",ファイル数,全行数,実効行数,コメント行数,マクロ行数,空行数\n合計", cp932Header));
    EXPECT_EQ(written("csv", kProject, options), cp932Header + ",5,31,31,0,0,0\n");
    EXPECT_EQ(written("json", kProject, options),
              "{\n  \"schema\": 1,\n  \"view\": \"summary\",\n"
              "  \"totals\": {\"files\": 5, \"total\": 31, \"effective\": 31, \"comment\": 0, "
              "\"macro\": 0, \"blank\": 0}\n}\n");
}

TEST(ViewFormats, JsonFilesCarryTheirReadStatus) {
    kwelt::RunResult run = resultOf({"ok.c", "gone.c", "dir", "fifo"}, {lines(1), {}, {}, {}});
    // Replaces the ok statuses set by resultOf. A path that could not be read as a file still has
    // its row in the output, and its status tells it from a file that really has no lines.
    run.statuses = {kwelt::platform::OpenStatus::ok, kwelt::platform::OpenStatus::notFound,
                    kwelt::platform::OpenStatus::isFolder, kwelt::platform::OpenStatus::notRegular};
    const std::string json = written("json", run, {});
    for (const char* expected : {"\"path\": \"ok.c\", \"status\": \"ok\"",
                                 "\"path\": \"gone.c\", \"status\": \"not-found\"",
                                 "\"path\": \"dir\", \"status\": \"folder\"",
                                 "\"path\": \"fifo\", \"status\": \"special\""})
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
    // rfind with position 0 can match only at the very start, so this checks a prefix. The default
    // options select the files view.
    EXPECT_EQ(json.rfind("{\n  \"schema\": 1,\n  \"view\": \"files\",\n  \"files\": [\n", 0), 0u);
}

// ---- the table format's width ------------------------------------------------------

TEST(TableWidth, PathsAreShortenedInTheMiddleKeepingTheFileName) {
    struct Case {
        std::string text;
        // Measured in display columns, as is the result: the limit is not a number of bytes.
        std::size_t width;
        std::string shown;
    };
    // The file name has first claim on the room, then the dots, and the start of the path gets
    // what is left. "/parser.c" takes 9 columns and "..." 3, so a width of 15 leaves 3 for "src"
    // and 12 leaves none. At 11 the slash goes too. At 23 the long Japanese name leaves 3 columns,
    // which hold one character of two, so the result is only 22 wide. The literals with bad bytes
    // are split because a hex escape would otherwise swallow the "abc" after it.
    const Case cases[] = {
        {"src/lib/parser.c", 16, "src/lib/parser.c"},  // fits
        {"src/lib/parser.c", 15, "src.../parser.c"},   // the name stays whole
        {"src/lib/parser.c", 13, "s.../parser.c"},
        {"src/lib/parser.c", 12, ".../parser.c"},
        {"src/lib/parser.c", 11, "...parser.c"},
        {"src/lib/parser.c", 9, "...rser.c"},  // a name wider than the room: its end
        {"ソース/日本語/とても長い名前.c", 24, "ソー.../とても長い名前.c"},
        {"ソース/日本語/とても長い名前.c", 23, "ソ.../とても長い名前.c"},
        {"ソース/日本語/とても長い名前.c", 22, "ソ.../とても長い名前.c"},  // no half characters
        {"\xFF\xFE\xFD"
         "abcdef/x.c",
         12,
         "\xFF\xFE\xFD"
         "ab.../x.c"},  // a bad byte: one column
        {"abcdef", 3, "..."},
        {"abcdef", 2, ".."},
    };
    for (const Case& c : cases) {
        const std::string shown = kwelt::shortenMiddle(c.text, c.width);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
        // The result may be narrower than the room, where half a character would be needed to fill
        // it, but not wider.
        EXPECT_LE(kwelt::displayWidth(shown), c.width) << c.text;
    }
}

TEST(TableWidth, LinesFitAndNumbersAreNeverCut) {
    const kwelt::RunResult run =
        resultOf({"a/very/long/path/to/some/deeply/nested/source/file.c", "short.c"},
                 {LineCounts{1234567, 1234567, 0, 0, 0}, lines(1)});
    kwelt::OutputOptions options;
    // The number columns and the gaps take 58 columns: 3, 7, 8, 12, 10 and 6 plus six gaps of 2.
    // That leaves 14 for the path, just the width of "a/ve.../file.c".
    options.width = 72;
    const std::string table = written("table", run, options);
    std::size_t start = 0;
    while (start < table.size()) {
        // The table's last line ends in a newline as well, so start reaches table.size() after it
        // and the loop ends.
        const std::size_t end = table.find('\n', start);
        EXPECT_LE(kwelt::displayWidth(std::string_view(table).substr(start, end - start)), 72u)
            << table;
        start = end + 1;
    }
    EXPECT_NE(table.find("  1  a/ve.../file.c  1234567"), std::string::npos) << table;
    EXPECT_NE(table.find("合計"), std::string::npos);

    // Too narrow for the numbers: the path column keeps a readable width and
    // the lines grow instead.
    options.width = 20;
    const std::string narrow = written("table", run, options);
    // The path here is 12 columns wide. With the other 58 the lines come to 70 columns, far past
    // the 20 asked for, and the seven-digit numbers are still whole.
    EXPECT_NE(narrow.find("  1  a/.../file.c  1234567   1234567"), std::string::npos) << narrow;
}

// ---- reading a saved run back --------------------------------------------------------

TEST(SavedRun, JsonOfAFilesViewReadsBack) {
    // Quotes and backslashes have to be escaped in JSON and come back unchanged. The byte that is
    // no UTF-8 cannot: it returns as U+FFFD, the form in which the compare view has to recognise
    // it. The counts return exactly, including the empty ones of the third file.
    const kwelt::RunResult run =
        resultOf({"a \"quoted\"\\path.c", "日本語.c", "bad\xFF.c"}, {lines(1, 2), lines(3), {}});
    kwelt::SavedRun saved;
    std::string error;
    ASSERT_TRUE(kwelt::parseSavedRun(written("json", run, {}), saved, error)) << error;
    EXPECT_EQ(saved.paths,
              (std::vector<std::string>{"a \"quoted\"\\path.c", "日本語.c", "bad\xEF\xBF\xBD.c"}));
    EXPECT_EQ(saved.counts, run.counts);
}

// A saved run of two files whose total counts are `first` and `second`.
std::string savedRow(const std::string& path, const std::string& first, const std::string& second) {
    // path and the counts are pasted in as raw JSON, so a caller brings the quotes round the path
    // itself. Counts are strings so that a test can write values no count can hold, such as 1.5 or
    // a number past 64 bits.
    auto row = [&](const std::string& p, const std::string& total) {
        return "{\"path\": " + p + ", \"total\": " + total +
               ", \"effective\": 0, \"comment\": 0, \"macro\": 0, \"blank\": 0}";
    };
    return "{\"schema\": 1, \"view\": \"files\", \"files\": [" + row(path, first) + ", " +
           row("\"b.c\"", second) + "]}";
}

TEST(SavedRun, WhatIsNotASavedFilesViewIsNamed) {
    // Messages are compared whole. They start with a verb and name no file, since parseSavedRun
    // gets only the text. The range cases sit on the edges of a signed 64-bit count:
    // 18446744073709551615 is the largest unsigned value and does not fit, while
    // 9223372036854775807 fits by itself but not when added to itself. In the deep case that is
    // cut short, the nesting limit is met before the missing end is noticed.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"NotJson", "No.,ファイル名\n", "is not JSON"},
        {"Empty", "", "is not JSON"},
        {"OtherJson", "{\"files\": []}",
         "is not a kwelt-count JSON file (no \"schema\" and \"view\")"},
        {"ArrayJson", "[1, 2]", "is not a kwelt-count JSON file (no \"schema\" and \"view\")"},
        {"NewerSchema", "{\"schema\": 2, \"view\": \"files\", \"files\": []}",
         "is of JSON schema 2; this kwelt-count reads schema 1"},
        {"Summary", "{\"schema\": 1, \"view\": \"summary\", \"totals\": {}}",
         "holds no per-file rows (its view is \"summary\"); save a run with -f json and no view "
         "option"},
        {"FileWithoutCount",
         "{\"schema\": 1, \"view\": \"files\", \"files\": [{\"path\": \"a.c\"}]}",
         "is not a kwelt-count JSON file (file 1 lacks a path or a count)"},
        // Hostile shapes: a message of a few words, never the value itself.
        {"DeepViewNeverPrinted",
         "{\"schema\": 1, \"view\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "is not a kwelt-count JSON file (nested more than 16 levels deep)"},
        {"DeepAndCutShort", "{\"a\": " + std::string(100000, '['),
         "is not a kwelt-count JSON file (nested more than 16 levels deep)"},
        {"ViewThatIsNoName", "{\"schema\": 1, \"view\": [[1, 2], {\"a\": 3}], \"files\": []}",
         "holds no per-file rows (its view is not a name); save a run with -f json and no view "
         "option"},
        {"LongViewCut",
         "{\"schema\": 1, \"view\": \"" + std::string(5000, 'v') + "\\u0001\", \"files\": []}",
         "holds no per-file rows (its view is \"" + std::string(40, 'v') +
             "...\"); save a run with -f json and no view option"},
        {"RowThatIsNoObject", "{\"schema\": 1, \"view\": \"files\", \"files\": [[\"a.c\", 1]]}",
         "is not a kwelt-count JSON file (file 1 lacks a path or a count)"},
        {"CountThatIsAFraction", savedRow("\"a.c\"", "1.5", "0"),
         "is not a kwelt-count JSON file (file 1 lacks a path or a count)"},
        {"NegativeCount", savedRow("\"a.c\"", "-9223372036854775808", "0"),
         "is not a kwelt-count JSON file (file 1 has a negative count)"},
        {"CountPastItsRange", savedRow("\"a.c\"", "18446744073709551615", "0"),
         "is not a kwelt-count JSON file (file 1 has a count too large)"},
        {"SumsPastTheRange", savedRow("\"a.c\"", "9223372036854775807", "9223372036854775807"),
         "is not a kwelt-count JSON file (its counts add up to more than a count can hold)"},
    };
    for (const auto& c : cases) {
        kwelt::SavedRun saved;
        std::string error;
        EXPECT_FALSE(kwelt::parseSavedRun(c.text, saved, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A saved run is read as it streams by: a large one costs about its rows,
// not a tree of the whole document ten times its size. Read in a child held
// to an address space a tree of it would not fit in.
TEST(SavedRun, LargeRunIsReadInAboutItsOwnSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
#else
    std::string text = "{\"schema\": 1, \"view\": \"files\", \"files\": [\n";
    constexpr int kRows = 400000;  // about 40 MB
    for (int i = 0; i < kRows; ++i) {
        // Rows look like those the JSON format writes, with "no" and "status" in them, though only
        // the path and the counts are looked at below.
        text += "    {\"no\": " + std::to_string(i + 1) + ", \"path\": \"src/m" +
                std::to_string(i) +
                ".c\", \"status\": \"ok\", \"total\": 9, \"effective\": 5, \"comment\": 2, "
                "\"macro\": 1, \"blank\": 1}";
        text += i + 1 < kRows ? ",\n" : "\n";
    }
    text += "  ],\n  \"totals\": {}\n}\n";
    // The limit is set in a child because it would otherwise bind the rest of the test program.
    // The child reports through its exit code: 0 for a good read, 1 for a wrong one, 2 for memory
    // running out, 3 if the limit could not be set. It leaves by _exit so that it neither goes on
    // with the parent's tests nor flushes output buffers copied from it.
    const pid_t child = ::fork();
    if (child == 0) {
        // Room for the text, the rows and the program; not for a tree.
        const rlimit limit{text.size() * 4 + (64 << 20), text.size() * 4 + (64 << 20)};
        rlimit now{};
        ::getrlimit(RLIMIT_AS, &now);
        // RLIMIT_AS counts the whole address space, including the text and the program already
        // mapped when the child starts. That is why the limit grows with the text and has 64 MiB
        // on top.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        try {
            kwelt::SavedRun saved;
            std::string error;
            if (!kwelt::parseSavedRun(text, saved, error)) ::_exit(1);
            ::_exit(saved.paths.size() == kRows && saved.counts.back().totalLines == 9 ? 0 : 1);
        } catch (const std::bad_alloc&) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit code exists only if the child ended by itself. After a death by signal WEXITSTATUS
    // would mean nothing, so the test stops here.
    ASSERT_TRUE(WIFEXITED(status));
    // Checked separately so that running out of memory is named. The next line catches the other
    // codes too.
    EXPECT_NE(WEXITSTATUS(status), 2) << "memory ran out";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
