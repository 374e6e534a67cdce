// The result table every output reads: cell texts and numbers, sorting that
// keeps "No." and the totals row, and the output-format table over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "analysis/tsv.h"
#include "support/files.h"

namespace {

using kwelt::Column;

// Builds a RunResult by hand so that the tables under test need no files on disk. Paths and counts
// are matched by index, so both lists must have the same length. Each count is given in the order
// total, effective, comment, macro, blank.
kwelt::RunResult resultOf(std::vector<std::string> paths, std::vector<kwelt::LineCounts> counts) {
    kwelt::RunResult r;
    r.paths = std::move(paths);
    r.counts = std::move(counts);
    // Sized from the member, because the parameter has been moved from and its length can no
    // longer be relied on.
    r.statuses.assign(r.paths.size(), kwelt::platform::OpenStatus::ok);
    // The totals row shows these sums, so they are added up from the same counts as the rows: 5 +
    // 9 + 5 + 1 gives the 20 expected for kRun.
    for (const auto& c : r.counts) r.sums += c;
    return r;
}

// "No.|path|total" of every row below the header, totals included.
std::vector<std::string> rows(const kwelt::ResultTable& t) {
    std::vector<std::string> out;
    // Row 0 is the header, and rowCount() includes both it and the totals row. For the four files
    // of kRun it is 6, so rows 1 to 5 are listed and the last of them is the totals.
    for (std::size_t row = 1; row < t.rowCount(); ++row)
        out.push_back(t.cellText(row, Column::no) + "|" + t.cellText(row, Column::fileName) + "|" +
                      t.cellText(row, Column::total));
    return out;
}

// Chosen for its ties: "a.c" appears twice, and "b.c" and "c.c" both have 5 lines. Only the run
// number tells such rows apart, which lets the sort tests see whether ties keep their order. Being
// const, it gives each test the same run order to start from.
const kwelt::RunResult kRun =
    resultOf({"b.c", "a.c", "c.c", "a.c"},
             {{5, 5, 0, 0, 0}, {9, 1, 8, 0, 0}, {5, 0, 0, 0, 5}, {1, 1, 0, 0, 0}});

TEST(ResultTable, HeaderAndTotalsRows) {
    kwelt::ResultTable t(kRun);
    std::vector<std::string> header;
    for (Column c : kwelt::kAllColumns) header.push_back(t.cellText(0, c));
    EXPECT_EQ(header, (std::vector<std::string>{"No.", "ファイル名", "全行数", "実効行数",
                                                "コメント行数", "マクロ行数", "空行数"}));
    // The text starts with the separator because the "No." cell of the totals row is empty.
    EXPECT_EQ(rows(t).back(), "|合計|20");
    EXPECT_EQ(t.cellText(t.rowCount(), Column::total), "") << "past the last row";
}

// A cell without a number must give nullopt, not 0, since 0 is a real count. Rows are counted from
// the header, so row 2 is the second file with its 8 comment lines, and row 5 is the totals row
// after four files.
TEST(ResultTable, NumbersOnlyWhereACellHoldsOne) {
    kwelt::ResultTable t(kRun);
    EXPECT_EQ(t.cellNumber(0, Column::total), std::nullopt) << "header";
    EXPECT_EQ(t.cellNumber(1, Column::fileName), std::nullopt) << "path";
    EXPECT_EQ(t.cellNumber(1, Column::no), 1);
    EXPECT_EQ(t.cellNumber(2, Column::comment), 8);
    EXPECT_EQ(t.cellNumber(5, Column::no), std::nullopt) << "the totals row has no number";
    EXPECT_EQ(t.cellNumber(5, Column::blank), 5);
}

// One sort order with the rows it must give, in the form rows() returns. The name becomes part of
// the test's name, so it must be unique and hold no spaces or punctuation.
struct SortCase {
    const char* name;
    Column column;
    bool descending;
    std::vector<std::string> rows;
};

// Carries only the parameter. Its cases run under "Orders/ResultTableSort", apart from the plain
// ResultTableSort test below, so a test filter has to name both.
class ResultTableSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(ResultTableSort, KeepsNumbersTiesAndTotals) {
    kwelt::ResultTable t(kRun);
    // Each case sorts a fresh table, so no order can be left over from the case before.
    t.sortBy(GetParam().column, GetParam().descending);
    EXPECT_EQ(rows(t), GetParam().rows);
}

// Descending is not simply ascending reversed: with the totals 5, 9, 5, 1 the tied rows 1 and 3
// stay in that order both ways, where a reversed list would put 3 first. Only "No." reverses
// fully, because its values are unique. The totals row stays last even when its 20 is the largest
// value.
INSTANTIATE_TEST_SUITE_P(
    Orders, ResultTableSort,
    ::testing::Values(SortCase{"PathAscendingTiesInRunOrder",
                               Column::fileName,
                               false,
                               {"2|a.c|9", "4|a.c|1", "1|b.c|5", "3|c.c|5", "|合計|20"}},
                      SortCase{"TotalDescendingTiesInRunOrder",
                               Column::total,
                               true,
                               {"2|a.c|9", "1|b.c|5", "3|c.c|5", "4|a.c|1", "|合計|20"}},
                      SortCase{"TotalAscending",
                               Column::total,
                               false,
                               {"4|a.c|1", "1|b.c|5", "3|c.c|5", "2|a.c|9", "|合計|20"}},
                      SortCase{"NoRestoresRunOrder",
                               Column::no,
                               false,
                               {"1|b.c|5", "2|a.c|9", "3|c.c|5", "4|a.c|1", "|合計|20"}},
                      SortCase{"NoDescendingReverses",
                               Column::no,
                               true,
                               {"4|a.c|1", "3|c.c|5", "2|a.c|9", "1|b.c|5", "|合計|20"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ResultTableSort, NoAfterAnotherSortIsTheRunOrderAgain) {
    kwelt::ResultTable t(kRun);
    // Moves "c.c" to the top, as it alone has blank lines. The final check for "b.c" therefore
    // fails if the second sort does nothing.
    t.sortBy(Column::blank, true);
    // Without this, a sorted() that was false all the time would pass the check after the second
    // sort.
    ASSERT_TRUE(t.sorted());
    t.sortBy(Column::no, false);
    EXPECT_FALSE(t.sorted());
    EXPECT_EQ(rows(t).front(), "1|b.c|5");
}

// ---- tab-separated rows for the clipboard ------------------------------------------

TEST(TsvText, HeaderThenTheRowsAsShownWithOddCellsQuoted) {
    // The paths hold a tab, a line break with quotes, and a comma. The first two must be quoted in
    // tab-separated text, while the comma must not be.
    kwelt::RunResult run =
        resultOf({"plain.c", "tab\there.c", "line\nend \"q\".h", "a,b c.c"},
                 {{1, 1, 0, 0, 0}, {2, 0, 2, 0, 0}, {3, 0, 0, 3, 0}, {4, 0, 0, 0, 4}});
    kwelt::ResultTable table(run);
    // Gives the order 4, 3, 2, 1, so the row numbers picked below differ from the run numbers: row
    // 1 is file 4, and row 5 is the totals.
    table.sortBy(Column::total, true);
    EXPECT_EQ(kwelt::tsvText(table, {1, 3, 4, 5}),
              "No.\tファイル名\t全行数\t実効行数\tコメント行数\tマクロ行数\t空行数\n"
              "4\ta,b c.c\t4\t0\t0\t0\t4\n"
              "2\t\"tab\there.c\"\t2\t0\t2\t0\t0\n"
              "1\tplain.c\t1\t1\t0\t0\t0\n"
              "\t合計\t10\t1\t2\t3\t4\n");
    // Row 2 is file 3. Its line break stays inside the quoted cell and each inner quote is
    // doubled.
    EXPECT_EQ(kwelt::tsvText(table, {2}),
              "No.\tファイル名\t全行数\t実効行数\tコメント行数\tマクロ行数\t空行数\n"
              "3\t\"line\nend \"\"q\"\".h\"\t3\t0\t0\t3\t0\n");
    // The header is no row to pick, and rows past the totals are not there.
    EXPECT_EQ(kwelt::tsvText(table, {0, 6, 99}),
              "No.\tファイル名\t全行数\t実効行数\tコメント行数\tマクロ行数\t空行数\n");
}

// ---- output formats ------------------------------------------------------------

TEST(OutputFormats, EveryEntryHasANameASuffixAndAWriter) {
    // Taken by reference, because the lookup below is compared by address and a copy would never
    // match.
    for (const kwelt::OutputFormat& f : kwelt::outputFormats()) {
        EXPECT_FALSE(f.name.empty());
        EXPECT_FALSE(f.suffix.empty()) << f.name;
        EXPECT_TRUE(f.write && f.writeDiff && f.writeHistory) << f.name;
        // This also keeps names unique: if two entries shared one, the single pointer returned
        // could not equal both.
        EXPECT_EQ(kwelt::findOutputFormat(f.name), &f);
    }
    EXPECT_EQ(kwelt::findOutputFormat("csv"), &kwelt::outputFormats().front())
        << "csv is the default and the dialog's first entry";
    EXPECT_EQ(kwelt::findOutputFormat("xml"), nullptr);
    // Spells out the whole list in order, so adding, renaming or moving a format means changing
    // this text too.
    EXPECT_EQ(kwelt::outputFormatNames(), "csv, table, json, xlsx or markdown");
}

// Saves the table in the named format and returns the bytes of the file. The name must be a known
// one, since the lookup gives nullptr for others and the result is dereferenced at once.
std::string written(const char* format, const kwelt::ResultTable& table) {
    kwelt::test::TempTree dir;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(kwelt::saveOutput(dir / "out", *kwelt::findOutputFormat(format), table, {}, &error))
        << error;
    return kwelt::test::readAll(dir / "out");
}

// Every format writes the rows in the order the table shows them; "No." keeps
// each file's place in the run.
TEST(OutputFormats, SortedTableIsWrittenInItsOrder) {
    kwelt::RunResult run = resultOf({"x.c", "ソース.h"}, {{1, 1, 0, 0, 0}, {12, 2, 10, 0, 0}});
    kwelt::ResultTable table(run);
    // Puts the second file first, 12 lines against 1, so a writer that went by run order would
    // give 1 before 2.
    table.sortBy(Column::total, true);
    EXPECT_EQ(written("csv", table),
              "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "2,ソース.h,12,2,10,0,0\n"
              "1,x.c,1,1,0,0,0\n"
              ",合計,13,3,10,0,0\n");
    // Padding goes by display width, not by bytes or characters: "ソース.h" takes 3 × 2 + 2 = 8
    // columns and the heading "ファイル名" takes 10, so the name gets two spaces of padding before the
    // next column.
    EXPECT_EQ(written("table", table),
              "No.  ファイル名  全行数  実効行数  コメント行数  マクロ行数  空行数\n"
              "-------------------------------------------------------------------\n"
              "  2  ソース.h        12         2            10           0       0\n"
              "  1  x.c              1         1             0           0       0\n"
              "-------------------------------------------------------------------\n"
              "     合計            13         3            10           0       0\n");
    // Here the totals are an object of their own with the number of files, not a last entry in
    // "files".
    EXPECT_EQ(written("json", table),
              "{\n  \"schema\": 1,\n  \"view\": \"files\",\n  \"files\": [\n"
              "    {\"no\": 2, \"path\": \"ソース.h\", \"status\": \"ok\", \"total\": 12, "
              "\"effective\": 2, \"comment\": 10, \"macro\": 0, \"blank\": 0},\n"
              "    {\"no\": 1, \"path\": \"x.c\", \"status\": \"ok\", \"total\": 1, "
              "\"effective\": 1, \"comment\": 0, \"macro\": 0, \"blank\": 0}\n  ],\n"
              "  \"totals\": {\"files\": 2, \"total\": 13, \"effective\": 3, \"comment\": 10, "
              "\"macro\": 0, \"blank\": 0}\n}\n");
}

}  // namespace
