// The diff table: what the window's "差分結果" page shows and kwelt-count
// --diff writes. Row 0 is the header, rows 1..n the files of a comparison,
// row n+1 the "合計" totals row. Columns: "No.", "ファイル名" (the path
// relative to its version's root), "状態" ("追加", "変更", "削除", "同一"),
// then the added, changed, deleted and unchanged lines, each split by class
// as the result table splits a count ("追加全行数", "追加実効行数", ...,
// "同一空行数"). Texts are made on demand from the comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diff.h"
#include "analysis/table_shape.h"

namespace kwelt {

inline constexpr int kDiffColumns = 3 + 4 * 5;
inline constexpr int kDiffNoColumn = 0;
inline constexpr int kDiffNameColumn = 1;
inline constexpr int kDiffStatusColumn = 2;

// "No.", "ファイル名", "状態", "追加全行数", ...
std::string diffColumnHeader(int column);
// "追加", "削除", "変更", "同一"
std::string_view diffStatusText(DiffStatus status);
// "added", "deleted", "changed", "unchanged": the json format's words
std::string_view diffStatusName(DiffStatus status);

// A column by the name kwelt-count --diff --sort takes: "no", "path",
// "status", a kind ("added", "changed", "deleted", "same": its total lines)
// or a kind and a class ("added-effective", "same-blank", ...).
std::optional<int> diffColumnByName(std::string_view name);
// Whether a column holds counts (sorted largest first by default).
bool isDiffCountColumn(int column);

// The four kinds of lines in column order (0..3): "added", "changed",
// "deleted", "same" (as --sort and the json format name them), and a row's
// counts of that kind.
std::string_view diffKindName(int kind);
const LineCounts& diffKindCounts(const DiffCounts& counts, int kind);

// How many files of a comparison have each status, indexed by DiffStatus.
std::array<std::size_t, 6> statusCounts(const DiffResult& result);

// The count a count column (3..22) shows.
std::int64_t diffCountOf(const DiffCounts& counts, int column);

class DiffTable {
public:
    explicit DiffTable(const DiffResult& result) : result_(&result) {}

    const DiffResult& result() const { return *result_; }
    std::size_t fileCount() const { return changedOnly_ ? order_.size() : result_->rows.size(); }
    // With changedOnly the file rows are those that changed (added, changed,
    // moved, deleted), in the order shown; the totals stay the whole
    // comparison's and "No." each file's place in it.
    void setChangedOnly(bool changedOnly);
    bool changedOnly() const { return changedOnly_; }
    std::size_t rowCount() const { return fileCount() + 2; }

    // The comparison's row index of table row `row` (1..n).
    std::size_t fileIndex(std::size_t row) const {
        return order_.empty() ? row - 1 : order_[row - 1];
    }
    std::string cellText(std::size_t row, int column) const;
    // "No." and count cells of file and totals rows; nothing otherwise.
    std::optional<std::int64_t> cellNumber(std::size_t row, int column) const;

    // Stable; "No." ascending restores the comparison's order; totals stay last.
    void sortBy(int column, bool descending);
    // A click on a column's header: the column shown sorted is reversed;
    // another is sorted, counts largest first, texts and "No." ascending (so
    // "No." brings the comparison's order back).
    void sortByHeader(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return sortDescending_; }

private:
    const DiffResult* result_;
    void arrange();

    bool changedOnly_ = false;
    std::vector<std::size_t> order_;  // empty while unfiltered and unsorted
    int sortColumn_ = kDiffNoColumn;
    bool sortDescending_ = false;
};

// The workbook's sheet of a diff's files.
inline constexpr std::string_view kDiffSheetName = "ファイル別";

// A diff table as the one table shape the formats write.
class DiffShape : public TableShape {
public:
    // `table` must outlive the shape.
    explicit DiffShape(const DiffTable& table) : table_(table) {}

    std::string_view sheetName() const override { return kDiffSheetName; }
    std::size_t columnCount() const override { return kDiffColumns; }
    std::size_t rowCount() const override { return table_.rowCount(); }
    std::string cellText(std::size_t row, std::size_t column) const override {
        return table_.cellText(row, static_cast<int>(column));
    }
    std::optional<std::int64_t> cellNumber(std::size_t row, std::size_t column) const override {
        return table_.cellNumber(row, static_cast<int>(column));
    }
    bool leftAligned(std::size_t column) const override {
        return column == kDiffNameColumn || column == kDiffStatusColumn;
    }
    std::size_t shortenedColumn() const override { return kDiffNameColumn; }
    const DiffTable& table() const { return table_; }

private:
    const DiffTable& table_;
};

}  // namespace kwelt
