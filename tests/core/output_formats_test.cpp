// Every format writes every kind of table: a count, a diff and a history
// through the same entry, as both programs reach it.
#include <gtest/gtest.h>

#include <string>

#include "analysis/diff_table.h"
#include "analysis/history.h"
#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "support/files.h"

namespace {

// One file whose last four counts add up to the first: 4000 + 300 + 20 + 1 = 4321. The sums copy
// that single row, so a writer may take the number from the row or from the total and the search
// for "4321" still succeeds.
kwelt::RunResult aCount() {
    kwelt::RunResult r;
    r.paths = {"src/a.c"};
    r.counts = {{4321, 4000, 300, 20, 1}};
    r.statuses = {kwelt::platform::OpenStatus::ok};
    r.sums = r.counts[0];
    return r;
}

// The row refers to its paths by index, so both path lists need an entry at 0. Only the added
// lines carry 4321; the unchanged ones hold 7, which keeps the two apart in the output.
kwelt::DiffResult aDiff() {
    kwelt::DiffResult r;
    r.oldPaths = {"src/a.c"};
    r.newPaths = {"src/a.c"};
    r.oldRelative = r.newRelative = true;
    kwelt::DiffRow row;
    row.oldIndex = row.newIndex = 0;
    row.status = kwelt::DiffStatus::changed;
    row.counts.added.totalLines = row.counts.added.effectiveLines = 4321;
    row.counts.same.totalLines = row.counts.same.blankLines = 7;
    r.rows = {row};
    r.sums = row.counts;
    return r;
}

kwelt::HistoryResult aHistory() {
    kwelt::HistoryResult h;
    h.range = "HEAD";
    kwelt::HistoryRow row;
    row.label = "2026/12";
    row.commit = std::string(40, 'a');
    row.time = 1765841844;
    row.commits = 3;
    row.files = 1;
    row.totals = {4321, 4000, 300, 20, 1};
    row.changes.added = row.totals;
    h.rows = {row};
    h.sums = row.changes;
    return h;
}

TEST(OutputFormats, EveryEntryWritesACountADiffAndAHistory) {
    const kwelt::RunResult count = aCount();
    const kwelt::DiffResult diff = aDiff();
    const kwelt::HistoryResult history = aHistory();
    for (const kwelt::OutputFormat& f : kwelt::outputFormats()) {
        std::string why;
        // A format without a ready check counts as usable. A refusal is recorded as a failure but
        // the loop goes on, so the remaining formats are still tried.
        if (f.ready != nullptr && !f.ready(why)) {
            ADD_FAILURE() << f.name << " cannot be written here: " << why;
            continue;
        }
        // A fresh folder for each format, since the same three file names are written every time.
        kwelt::test::TempTree dir;
        std::string error;
        ASSERT_TRUE(kwelt::saveOutput(dir / "count", f, kwelt::ResultTable(count), {}, &error))
            << f.name << ": " << error;
        ASSERT_TRUE(kwelt::saveOutput(dir / "diff", f, kwelt::DiffTable(diff), {}, &error))
            << f.name << ": " << error;
        ASSERT_TRUE(kwelt::saveOutput(dir / "history", f, history, {}, &error))
            << f.name << ": " << error;
        for (const char* name : {"count", "diff", "history"}) {
            const std::string bytes = dir.read(name);
            // Text formats must write the digits unbroken: "4,321" would not be found.
            if (f.binary)  // a zip package: its numbers are compressed
                EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4))
                    << f.name << " " << name;
            else
                EXPECT_NE(bytes.find("4321"), std::string::npos) << f.name << " " << name << ":\n"
                                                                 << bytes;
        }
    }
}

}  // namespace
