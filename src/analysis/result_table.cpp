/*
 * Makes the cells of the result table from a run's counts and puts its rows in order. cellText
 * takes its numbers from cellNumber, and both find a row's file through fileIndex. sortBy changes
 * only order_, never the run, so sorting leaves "No." and the sums as they were.
 */
#include "analysis/result_table.h"

#include "analysis/encoding.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace kwelt {

namespace {
// Indexed by the value of Column, so the order here must match the enum's.
constexpr std::string_view kHeaders[kResultColumns] = {
    "No.", "ファイル名", "全行数", "実効行数", "コメント行数", "マクロ行数", "空行数",
};

// Our texts, written in UTF-8 here, in the system's encoding; made once.
const std::array<std::string, kResultColumns + 1>& fixedTexts() {
    // A static local, so the views columnHeader and totalsLabel return stay valid after the call.
    static const std::array<std::string, kResultColumns + 1> texts = [] {
        std::array<std::string, kResultColumns + 1> converted;
        // One step past the headers: the last slot holds the totals label.
        for (int i = 0; i <= kResultColumns; ++i)
            converted[i] = fixedText(i < kResultColumns ? kHeaders[i] : kTotalsLabel);
        return converted;
    }();
    return texts;
}
}  // namespace

std::string_view columnHeader(Column column) { return fixedTexts()[static_cast<int>(column)]; }

std::string_view totalsLabel() { return fixedTexts()[kResultColumns]; }

std::int64_t countOf(const LineCounts& c, Column column) {
    switch (column) {
        case Column::total: return c.totalLines;
        case Column::effective: return c.effectiveLines;
        case Column::comment: return c.commentLines;
        case Column::macro: return c.macroLines;
        case Column::blank: return c.blankLines;
        default: return 0;
    }
}

std::string numberText(std::int64_t value) { return std::to_string(value); }

std::optional<std::int64_t> ResultTable::cellNumber(std::size_t row, Column column) const {
    const std::size_t n = fileCount();
    // Header and out-of-range rows must leave here, since fileIndex subtracts 1 from the row and
    // looks it up unchecked. In an empty run, row 1 is already the totals row.
    if (row == 0 || row > n + 1 || column == Column::fileName) return std::nullopt;
    if (row == n + 1) {
        if (column == Column::no) return std::nullopt;
        return countOf(run_->sums, column);
    }
    const std::size_t i = fileIndex(row);
    // With order_ {2, 0, 1}, row 1 shows file 2, whose "No." is 3.
    if (column == Column::no) return static_cast<std::int64_t>(i + 1);
    return countOf(run_->counts[i], column);
}

std::string ResultTable::cellText(std::size_t row, Column column) const {
    const std::size_t n = fileCount();
    if (row == 0) return std::string(columnHeader(column));
    if (row > n + 1) return {};
    if (column == Column::fileName)
        return row <= n ? run_->paths[fileIndex(row)] : std::string(totalsLabel());
    std::optional<std::int64_t> number = cellNumber(row, column);
    return number ? numberText(*number) : std::string();
}

void ResultTable::sortBy(Column column, bool descending) {
    const std::size_t n = fileCount();
    if (column == Column::no) {
        if (!descending) {
            // An empty order_ makes fileIndex return row - 1, which is the run order, and sorted()
            // turn false. Descending "No." needs a real order and goes on.
            order_.clear();
            return;
        }
    }
    order_.resize(n);
    // Starts from the run order again, so an earlier sort has no say in how ties fall.
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    const RunResult& r = *run_;
    // Paths are made whole once for the sort, not once for each comparison.
    const std::vector<std::string> paths =
        column == Column::fileName ? r.paths.toVector() : std::vector<std::string>();
    // Descending swaps the arguments instead of negating the result, since a negated test would
    // put equal rows before each other, which std::stable_sort does not allow. Counts 3, 5, 5
    // sorted descending give files 1, 2, 0.
    auto less = [&](std::size_t a, std::size_t b) {
        if (column == Column::no) return a < b;
        if (column == Column::fileName) return paths[a] < paths[b];
        return countOf(r.counts[a], column) < countOf(r.counts[b], column);
    };
    // Stable, so rows that tie keep the run order in both directions.
    if (descending)
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    else
        std::stable_sort(order_.begin(), order_.end(), less);
}

}  // namespace kwelt
