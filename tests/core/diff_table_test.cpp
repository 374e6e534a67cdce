// The diff table: its texts (shared by kwelt-count --diff and the window's
// "差分結果" page), its CSV bytes, its order when sorted, the totals-only view.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/diff_table.h"
#include "support/files.h"
#include "support/written.h"

namespace {

using kwelt::test::TempTree;
using kwelt::test::writeAll;

const char* const kHeader =
    "No.,ファイル名,状態,"
    "追加全行数,追加実効行数,追加コメント行数,追加マクロ行数,追加空行数,"
    "変更全行数,変更実効行数,変更コメント行数,変更マクロ行数,変更空行数,"
    "削除全行数,削除実効行数,削除コメント行数,削除マクロ行数,削除空行数,"
    "同一全行数,同一実効行数,同一コメント行数,同一マクロ行数,同一空行数\n";

// The table as the CSV writes it after the report's summary.
std::string tableBytes(const kwelt::DiffTable& table) {
    const std::string csv = kwelt::test::writtenBytes(table);
    const std::size_t at = csv.find("\n\nNo.,");
    return at == std::string::npos ? "<no table in: " + csv + ">" : csv.substr(at + 2);
}

// An old and a new version: a.c has a comment edited and a line of code
// appended, n.cpp is new, gone.h is gone, sub/s.c is the same, and notes.txt
// is no C file.
class DiffTableTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"old/sub", "new/sub"}) dir_.folder(d);
        writeAll(dir_ / "old/a.c", "int a;\n// c\n#define X\n\n");
        writeAll(dir_ / "new/a.c", "int a;\n// C changed\n#define X\n\nint b;\n");
        writeAll(dir_ / "new/n.cpp", "x;\n");
        writeAll(dir_ / "old/gone.h", "#x\n\n");
        writeAll(dir_ / "old/sub/s.c", "s;\n");
        writeAll(dir_ / "new/sub/s.c", "s;\n");
        writeAll(dir_ / "new/notes.txt", "text\n");
    }
    kwelt::DiffResult compare(bool recursive) {
        std::vector<std::string> oldPaths, newPaths;
        kwelt::CollectFiles(dir_ / "old", "*.c;*.cpp;*.h", &oldPaths, recursive);
        kwelt::CollectFiles(dir_ / "new", "*.c;*.cpp;*.h", &newPaths, recursive);
        return kwelt::diffPathLists(dir_ / "old", oldPaths, dir_ / "new", newPaths);
    }
    TempTree dir_{"kwelt-difftable"};
};

TEST_F(DiffTableTree, CsvRowsStatusesAndTotals) {
    const kwelt::DiffResult result = compare(true);
    EXPECT_EQ(tableBytes(kwelt::DiffTable(result)),
              std::string(kHeader) +
                  "1,sub/s.c,同一,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0\n"
                  "2,a.c,変更,1,1,0,0,0,1,0,1,0,0,0,0,0,0,0,3,1,0,1,1\n"
                  "3,n.cpp,追加,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                  "4,gone.h,削除,0,0,0,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0,0\n"
                  ",合計,,2,2,0,0,0,1,0,1,0,0,2,0,0,1,1,4,2,0,1,1\n");
}

// Sorting keeps "No." as each file's place in the comparison and the totals
// row last; ties keep the comparison's order in both directions.
TEST_F(DiffTableTree, SortedByCountsAndBackToComparisonOrder) {
    const kwelt::DiffResult result = compare(true);
    kwelt::DiffTable table(result);
    auto names = [&] {
        std::string s;
        for (std::size_t r = 1; r < table.rowCount(); ++r)
            s += table.cellText(r, kwelt::kDiffNoColumn) + ":" +
                 table.cellText(r, kwelt::kDiffNameColumn) + " ";
        return s;
    };
    table.sortBy(3, true);  // 追加全行数, descending
    EXPECT_EQ(names(), "2:a.c 3:n.cpp 1:sub/s.c 4:gone.h :合計 ");
    table.sortBy(kwelt::kDiffNameColumn, false);
    EXPECT_EQ(names(), "2:a.c 4:gone.h 3:n.cpp 1:sub/s.c :合計 ");
    EXPECT_EQ(table.cellNumber(1, kwelt::kDiffStatusColumn), std::nullopt);
    EXPECT_EQ(table.cellNumber(5, 13), 2);  // 削除全行数 of the totals
    table.sortBy(kwelt::kDiffNoColumn, false);
    EXPECT_EQ(names(), "1:sub/s.c 2:a.c 3:n.cpp 4:gone.h :合計 ");
}

// Changed files only: the unchanged rows go, sorting still applies (状態 in
// its fixed order), "No." and the totals stay the whole comparison's.
TEST_F(DiffTableTree, ChangedOnlyKeepsNumbersAndTotals) {
    const kwelt::DiffResult result = compare(true);
    kwelt::DiffTable table(result);
    auto names = [&] {
        std::string s;
        for (std::size_t r = 1; r < table.rowCount(); ++r)
            s += table.cellText(r, kwelt::kDiffNoColumn) + ":" +
                 table.cellText(r, kwelt::kDiffStatusColumn) + " ";
        return s;
    };
    table.setChangedOnly(true);
    EXPECT_EQ(names(), "2:変更 3:追加 4:削除 : ");
    EXPECT_EQ(table.cellText(4, 3), "2");  // 追加全行数 of every file
    table.sortBy(kwelt::kDiffStatusColumn, false);
    EXPECT_EQ(names(), "3:追加 2:変更 4:削除 : ");
    table.setChangedOnly(false);
    EXPECT_EQ(names(), "3:追加 2:変更 4:削除 1:同一 : ");
    table.sortBy(kwelt::kDiffNoColumn, false);
    EXPECT_EQ(names(), "1:同一 2:変更 3:追加 4:削除 : ");
    const auto counts = kwelt::statusCounts(result);
    EXPECT_EQ(counts[static_cast<std::size_t>(kwelt::DiffStatus::added)], 1u);
    EXPECT_EQ(counts[static_cast<std::size_t>(kwelt::DiffStatus::unchanged)], 1u);
    EXPECT_EQ(counts[static_cast<std::size_t>(kwelt::DiffStatus::moved)], 0u);
}

// Header clicks as the window's page takes them: a new column sorts (counts
// largest first, texts ascending), the same column again reverses, "No."
// brings the comparison's order back.
TEST_F(DiffTableTree, HeaderClicksSortReverseAndRestore) {
    const kwelt::DiffResult result = compare(true);
    kwelt::DiffTable table(result);
    auto numbers = [&] {
        std::string s;
        for (std::size_t r = 1; r < table.rowCount(); ++r)
            s += table.cellText(r, kwelt::kDiffNoColumn) + ",";
        return s;
    };
    const struct {
        int column;
        const char* order;
    } clicks[] = {
        {kwelt::kDiffNameColumn, "2,4,3,1,,"},  // a.c gone.h n.cpp sub/s.c
        {kwelt::kDiffNameColumn, "1,3,4,2,,"},
        {13, "4,1,2,3,,"},  // 削除全行数, largest first
        {13, "1,2,3,4,,"},  // ties keep their order reversed too
        {kwelt::kDiffNoColumn, "1,2,3,4,,"},
        {kwelt::kDiffNoColumn, "4,3,2,1,,"},
        {18, "2,1,3,4,,"},  // 同一全行数
        {kwelt::kDiffNoColumn, "1,2,3,4,,"},
    };
    for (const auto& click : clicks) {
        table.sortByHeader(click.column);
        EXPECT_EQ(numbers(), click.order) << click.column;
        EXPECT_EQ(table.cellText(table.rowCount() - 1, kwelt::kDiffNameColumn), "合計");
    }
}

TEST(DiffColumnNames, AsSortTakesThem) {
    const struct {
        const char* name;
        std::optional<int> column;
    } cases[] = {
        {"no", 0},
        {"path", 1},
        {"status", 2},
        {"added", 3},
        {"changed", 8},
        {"deleted-comment", 15},
        {"same-blank", 22},
        {"same-", std::nullopt},
        {"total", std::nullopt},
        {"added-lines", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kwelt::diffColumnByName(c.name), c.column) << c.name;
}

}  // namespace
