/*
 * Gives the diff table its columns and its row order. Twenty count columns start at column 3, four
 * kinds of lines with five classes each, and headers, names and values are all found by dividing
 * column - 3 by five: the quotient is the kind, the remainder the class. DiffTable reads cells
 * straight from the result; sorting and filtering only rebuild a list of row places, so the result
 * itself is left as it was. Its totals row is therefore the whole comparison's, whatever rows are
 * shown.
 */
#include "analysis/diff_table.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "analysis/result_table.h"

namespace kwelt {

namespace {

// The four kinds of lines in column order, each with its five classes.
constexpr std::string_view kKinds[4] = {"追加", "変更", "削除", "同一"};
// The order must agree with kClassNames, as a place found by name there is used as an index here;
// likewise kKinds, kJsonKinds and kindOf() must list the kinds in one order.
constexpr Column kClasses[5] = {Column::total, Column::effective, Column::comment, Column::macro,
                                Column::blank};

const LineCounts& kindOf(const DiffCounts& c, int kind) {
    switch (kind) {
        case 0: return c.added;
        case 1: return c.changed;
        case 2: return c.deleted;
        default: return c.same;
    }
}

bool isCount(int column) { return column >= 3 && column < kDiffColumns; }

constexpr std::string_view kJsonKinds[4] = {"added", "changed", "deleted", "same"};
constexpr std::string_view kClassNames[5] = {"total", "effective", "comment", "macro", "blank"};

}  // namespace

bool isDiffCountColumn(int column) { return isCount(column); }

// The index is not checked: `kind` must be 0 to 3.
std::string_view diffKindName(int kind) { return kJsonKinds[kind]; }
const LineCounts& diffKindCounts(const DiffCounts& counts, int kind) {
    return kindOf(counts, kind);
}

// The inverse of the column arithmetic: "changed-comment" is kind 1 and class 2, so 3 + 5 * 1 + 2
// = 10. A kind alone means its total, so "deleted" gives 3 + 5 * 2 + 0 = 13. Names must match
// exactly.
std::optional<int> diffColumnByName(std::string_view name) {
    if (name == "no") return kDiffNoColumn;
    if (name == "path") return kDiffNameColumn;
    if (name == "status") return kDiffStatusColumn;
    // Without a dash, find() gives npos and substr() then takes the whole name as the kind.
    const std::size_t dash = name.find('-');
    const std::string_view kind = name.substr(0, dash);
    int c = 0;
    if (dash != std::string_view::npos) {
        const std::string_view cls = name.substr(dash + 1);
        c = static_cast<int>(std::find(std::begin(kClassNames), std::end(kClassNames), cls) -
                             std::begin(kClassNames));
        // find() returned the end, so the class is unknown; this also turns down an empty one, as
        // in "changed-".
        if (c == 5) return {};
    }
    for (int k = 0; k < 4; ++k)
        if (kind == kJsonKinds[k]) return 3 + 5 * k + c;
    return {};
}

std::string diffColumnHeader(int column) {
    if (column == kDiffNoColumn) return "No.";
    if (column == kDiffNameColumn) return "ファイル名";
    if (column == kDiffStatusColumn) return "状態";
    if (!isCount(column)) return {};
    // Column 10 gives 7 / 5 = 1 and 7 % 5 = 2: "変更" followed by the comment class's header.
    const int k = (column - 3) / 5, c = (column - 3) % 5;
    return std::string(kKinds[k]) + std::string(columnHeader(kClasses[c]));
}

std::string_view diffStatusText(DiffStatus status) {
    switch (status) {
        case DiffStatus::added: return "追加";
        case DiffStatus::changed: return "変更";
        case DiffStatus::moved: return "移動";
        case DiffStatus::movedChanged: return "移動・変更";
        case DiffStatus::deleted: return "削除";
        case DiffStatus::unchanged: return "同一";
    }
    return {};
}

std::string_view diffStatusName(DiffStatus status) {
    switch (status) {
        case DiffStatus::added: return "added";
        case DiffStatus::changed: return "changed";
        case DiffStatus::moved: return "moved";
        case DiffStatus::movedChanged: return "moved-changed";
        case DiffStatus::deleted: return "deleted";
        case DiffStatus::unchanged: return "unchanged";
    }
    return {};
}

std::int64_t diffCountOf(const DiffCounts& counts, int column) {
    // Other columns count as 0 instead of indexing outside the class array.
    if (!isCount(column)) return 0;
    return countOf(kindOf(counts, (column - 3) / 5), kClasses[(column - 3) % 5]);
}

std::optional<std::int64_t> DiffTable::cellNumber(std::size_t row, int column) const {
    const std::size_t n = fileCount();
    if (row == 0 || row > n + 1) return {};
    if (row == n + 1) {
        // Taken from the result's sums, so hiding unchanged files does not alter the totals row.
        if (isCount(column)) return diffCountOf(result_->sums, column);
        return {};
    }
    const std::size_t i = fileIndex(row);
    // The number is the file's place in the result, not in the shown order, so a file keeps it
    // when the table is sorted or filtered.
    if (column == kDiffNoColumn) return static_cast<std::int64_t>(i + 1);
    if (isCount(column)) return diffCountOf(result_->rows[i].counts, column);
    return {};
}

std::string DiffTable::cellText(std::size_t row, int column) const {
    const std::size_t n = fileCount();
    if (row == 0) return diffColumnHeader(column);
    if (row > n + 1) return {};
    if (column == kDiffNameColumn)
        return row <= n ? result_->label(result_->rows[fileIndex(row)]) : std::string(kTotalsLabel);
    if (column == kDiffStatusColumn)
        return row <= n ? std::string(diffStatusText(result_->rows[fileIndex(row)].status))
                        : std::string();
    std::optional<std::int64_t> number = cellNumber(row, column);
    return number ? numberText(*number) : std::string();
}

void DiffTable::sortByHeader(int column) {
    if (column < 0 || column >= kDiffColumns) return;
    // The same column again turns the order round. A new column starts with the largest first for
    // counts, and ascending for the number, name and status.
    sortBy(column, column == sortColumn_ ? !sortDescending_ : isCount(column));
}

void DiffTable::setChangedOnly(bool changedOnly) {
    changedOnly_ = changedOnly;
    arrange();
}

void DiffTable::sortBy(int column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending;
    arrange();
}

void DiffTable::arrange() {
    const int column = sortColumn_;
    const bool descending = sortDescending_;
    const DiffResult& r = *result_;
    order_.clear();
    // The result's own order with nothing hidden needs no list, so order_ stays empty.
    if (!changedOnly_ && column == kDiffNoColumn && !descending) return;
    order_.reserve(r.rows.size());
    for (std::size_t i = 0; i < r.rows.size(); ++i)
        if (!changedOnly_ || r.rows[i].status != DiffStatus::unchanged) order_.push_back(i);
    // The places were added in ascending order, so the filtered list is already sorted by number.
    if (column == kDiffNoColumn && !descending) return;
    auto less = [&](std::size_t a, std::size_t b) {
        if (column == kDiffNoColumn) return a < b;
        // Compares the path alone, not the label shown: a moved file sorts by its new path.
        if (column == kDiffNameColumn) return r.path(r.rows[a]) < r.path(r.rows[b]);
        // States in a fixed order: what was added and changed first, then
        // moved, deleted, and last what stayed the same.
        if (column == kDiffStatusColumn) return r.rows[a].status < r.rows[b].status;
        return diffCountOf(r.rows[a].counts, column) < diffCountOf(r.rows[b].counts, column);
    };
    // Descending swaps the arguments instead of reversing the list or negating less(), so equal
    // rows keep the result's order and the comparison stays strict, as stable_sort needs. Counts
    // 5, 9, 5 in rows 0, 1, 2 give 0, 2, 1 ascending and 1, 0, 2 descending.
    if (descending)
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    else
        std::stable_sort(order_.begin(), order_.end(), less);
}

// Counts over all rows of the result, not those a table shows. The enum values serve as indexes,
// so the array needs a place for each status.
std::array<std::size_t, 6> statusCounts(const DiffResult& result) {
    std::array<std::size_t, 6> counts{};
    for (const DiffRow& row : result.rows) ++counts[static_cast<std::size_t>(row.status)];
    return counts;
}

}  // namespace kwelt
