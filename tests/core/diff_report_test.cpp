// The diff's report around its table: the commit dates it names, and the
// folder rows, where moved and deleted files land and what a folder sums.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/diff_report.h"

namespace {

using kwelt::DiffFolderTable;
using kwelt::DiffResult;
using kwelt::DiffRow;
using kwelt::DiffStatus;

TEST(CommitDate, InTheCommittersZone) {
    struct Case {
        std::int64_t time;
        // Minutes east of UTC, negative to the west: 540 is +0900 and -330 is -0530, so hours and
        // minutes must both be split off without the sign.
        int offset;
        const char* text;
    };
    // 1765841844 is 2025-12-15 23:37:24 in UTC, so adding 540 minutes also moves the day. The last
    // case has a time before 1970, where -86400 plus one hour must still give 01:00 on December
    // 31.
    const Case cases[] = {
        {0, 0, "1970-01-01 00:00:00 +0000"},
        {1765841844, 540, "2025-12-16 08:37:24 +0900"},  // past midnight in Tokyo
        {1765841844, -330, "2025-12-15 18:07:24 -0530"},
        {951782400, 0, "2000-02-29 00:00:00 +0000"},  // a leap day
        {-86400, 60, "1969-12-31 01:00:00 +0100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kwelt::commitDateText(c.time, c.offset), c.text) << c.time << " " << c.offset;
}

TEST(CommitDate, Iso8601WithTheOffset) {
    EXPECT_EQ(kwelt::commitIsoDateText(1765841844, 540), "2025-12-16T08:37:24+09:00");
    EXPECT_EQ(kwelt::commitIsoDateText(1765841844, -330), "2025-12-15T18:07:24-05:30");
    EXPECT_EQ(kwelt::commitIsoDateText(-86400, 0), "1969-12-31T00:00:00+00:00");
}

// Rows made by hand: a moved file counts in its new folder, a deleted one
// in its old folder; each folder sums the files below it, by status.
TEST(DiffFolders, MovedInTheNewFolderDeletedInTheOld) {
    DiffResult r;
    // Rows name their files by index into these two lists, so reordering either one changes what
    // the rows below mean.
    r.oldPaths = {"src/a/x.c", "src/b/y.c", "lib/gone.c"};
    r.newPaths = {"src/a/x.c", "src/c/y.c", "top.c"};
    r.oldRelative = r.newRelative = true;
    auto row = [](std::size_t o, std::size_t n, DiffStatus s, std::int64_t added) {
        DiffRow d;
        d.oldIndex = o;
        d.newIndex = n;
        d.status = s;
        // Kept in step with the status, since a hand-made row has no comparison to set it.
        d.moved = s == DiffStatus::moved || s == DiffStatus::movedChanged;
        d.counts.added.totalLines = added;
        return d;
    };
    r.rows = {row(0, 0, DiffStatus::changed, 1), row(1, 1, DiffStatus::movedChanged, 2),
              row(DiffRow::kNone, 2, DiffStatus::added, 4),
              row(2, DiffRow::kNone, DiffStatus::deleted, 0)};
    // No comparison ran to fill the sums, so they are added up here: 1 + 2 + 4 + 0 = 7 added
    // lines.
    for (const DiffRow& d : r.rows) r.sums += d.counts;

    struct Expected {
        std::string path;
        std::size_t files, changed, movedChanged, added, deleted;
        std::int64_t addedLines;
    };
    auto check = [&](std::optional<int> depth, const std::vector<Expected>& want) {
        const DiffFolderTable table(r, depth);
        // Stops this call of the lambda before the loop could index past the shorter table; the
        // test itself goes on to the next call.
        ASSERT_EQ(table.folders().size(), want.size()) << (depth ? *depth : -1);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const auto& f = table.folders()[i];
            const Expected& w = want[i];
            EXPECT_EQ(f.path, w.path);
            EXPECT_EQ(f.files, w.files) << w.path;
            EXPECT_EQ(f.byStatus[static_cast<std::size_t>(DiffStatus::changed)], w.changed);
            EXPECT_EQ(f.byStatus[static_cast<std::size_t>(DiffStatus::movedChanged)],
                      w.movedChanged);
            EXPECT_EQ(f.byStatus[static_cast<std::size_t>(DiffStatus::added)], w.added);
            EXPECT_EQ(f.byStatus[static_cast<std::size_t>(DiffStatus::deleted)], w.deleted);
            EXPECT_EQ(f.counts.added.totalLines, w.addedLines) << w.path;
        }
        // The last row is the totals, and its file count stays 4 whatever the depth.
        EXPECT_EQ(table.cellText(table.rowCount() - 1, 0), "合計");
        EXPECT_EQ(table.cellNumber(table.rowCount() - 1, 1), 4);
    };
    // With no depth limit each folder gets a row. src/b has none, because its only file moved to
    // src/c; top.c counts only in ".", which is why 7 exceeds the 3 of src.
    check(std::nullopt, {{".", 4, 1, 1, 1, 1, 7},
                         {"src", 2, 1, 1, 0, 0, 3},
                         {"src/a", 1, 1, 0, 0, 0, 1},
                         {"src/c", 1, 0, 1, 0, 0, 2},
                         {"lib", 1, 0, 0, 0, 1, 0}});
    // Depth 1 drops src/a and src/c as rows, yet src still sums their files: 1 + 2 = 3 added
    // lines.
    check(1, {{".", 4, 1, 1, 1, 1, 7}, {"src", 2, 1, 1, 0, 0, 3}, {"lib", 1, 0, 0, 0, 1, 0}});
}

}  // namespace
