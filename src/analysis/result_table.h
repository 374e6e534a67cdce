// The result table: what the window's grid shows and every output format
// writes. Row 0 is the header, rows 1..n the files, row n+1 the "合計" totals
// row; the seven columns are named by `Column`. Texts are made on demand from
// the run's counts, so a table over 100,000 files holds no strings of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/run.h"
#include "count/LineCounts.h"

namespace kwelt {

enum class Column : int { no, fileName, total, effective, comment, macro, blank };
inline constexpr int kResultColumns = 7;

inline constexpr Column kAllColumns[kResultColumns] = {
    Column::no,      Column::fileName, Column::total, Column::effective,
    Column::comment, Column::macro,    Column::blank,
};

// "No.", "ファイル名", "全行数", ... and "合計", in the system's encoding
// (as the paths beside them are): UTF-8 on Linux, CP932 on Japanese Windows.
std::string_view columnHeader(Column column);
std::string_view totalsLabel();
inline constexpr std::string_view kTotalsLabel = "合計";  // in UTF-8, as the source is

// True for the five count columns.
constexpr bool isCountColumn(Column column) { return column >= Column::total; }
// The count a count column shows; 0 for the others.
std::int64_t countOf(const LineCounts& counts, Column column);

// Plain signed decimal, no padding or separators.
std::string numberText(std::int64_t value);

// One run's rows in the order they are shown. Unsorted, row i is the run's
// file i; sorted, "No." still gives each file's place in the run, and the
// totals row stays last whatever the order.
class ResultTable {
public:
    explicit ResultTable(const RunResult& run) : run_(&run) {}

    const RunResult& run() const { return *run_; }
    std::size_t fileCount() const { return run_->fileCount(); }
    std::size_t rowCount() const { return fileCount() + 2; }  // header and totals

    // The run's index of the file on table row `row` (1..n).
    std::size_t fileIndex(std::size_t row) const {
        return order_.empty() ? row - 1 : order_[row - 1];
    }

    // The text of a cell, exactly as the grid shows and the CSV writes it.
    std::string cellText(std::size_t row, Column column) const;
    // The number of a "No." or count cell of a file or totals row; nothing for
    // headers, paths, the label and the totals row's empty "No.".
    std::optional<std::int64_t> cellNumber(std::size_t row, Column column) const;

    // Orders the file rows by `column`: "No." is the run order, paths by
    // bytes, counts as numbers; ties keep the run order.
    void sortBy(Column column, bool descending);
    bool sorted() const { return !order_.empty(); }

private:
    const RunResult* run_;
    std::vector<std::size_t> order_;  // empty: run order
};

}  // namespace kwelt
