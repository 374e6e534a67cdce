/*
 * Turns a finished comparison into the tables its outputs show: small summary blocks of text and
 * number cells, one row per folder, and the file table. DiffReport builds the summary and the
 * folder rows once from the table's result, then its methods pick and order them for text, CSV, a
 * narrow terminal or a workbook. They return pointers to the report's own members, so the report
 * must stay alive and in place while the lists are in use. Count columns follow the diff table's
 * numbering, in which the first count is column 3 and each kind of line takes five columns.
 */
#include "analysis/diff_report.h"

#include "analysis/result_table.h"

namespace kwelt {

namespace {

// In the order of the enum, so the folder table's column 2 + i shows kStatuses[i], and the summary
// lists its statuses in the same order.
constexpr DiffStatus kStatuses[6] = {DiffStatus::added,   DiffStatus::changed,
                                     DiffStatus::moved,   DiffStatus::movedChanged,
                                     DiffStatus::deleted, DiffStatus::unchanged};

constexpr Column kClasses[5] = {Column::total, Column::effective, Column::comment, Column::macro,
                                Column::blank};

// A text cell carries no number; a number cell carries both its shown text and its value.
CellTable::Cell text(std::string t) { return {std::move(t), std::nullopt}; }
CellTable::Cell number(std::int64_t n) { return {numberText(n), n}; }
CellTable::Cell number(std::size_t n) { return number(static_cast<std::int64_t>(n)); }

// The count columns of the diff table (3..22) after the folder table's own.
constexpr std::size_t kFolderOwnColumns = 2 + 6;

}  // namespace

std::string versionText(const DiffVersion& version) {
    if (version.commit.empty()) return version.name;
    return version.name + " (" + version.commit.substr(0, 10) + ", " +
           localMinuteText(version.time) + ")";
}

std::optional<CellTable> diffScope(const DiffResult& result) {
    // Without a folder or submodules there is no block at all, rather than one with only its
    // header row.
    if (result.folder.empty() && result.submodules.empty()) return std::nullopt;
    std::vector<CellTable::Row> rows = {{text("範囲"), text("パス")}};
    if (!result.folder.empty()) rows.push_back({text("対象フォルダ"), text(result.folder)});
    for (const std::string& path : result.submodules)
        rows.push_back({text("除外したサブモジュール"), text(path)});
    return CellTable(kDiffSummarySheet, std::move(rows), false);
}

CellTable totalsBlock(std::string_view sheet, const DiffResult& result) {
    std::vector<CellTable::Row> rows = {{text("合計")}};
    for (int c = 0; c < 5; ++c) {
        // "全行数" .. "空行数": the class part of the table's "追加全行数" ...
        const std::string header = diffColumnHeader(3 + c);
        // The header is the kind followed by the class, so cutting the kind off the front leaves
        // the class. Both size() and substr count bytes, so the multibyte text is cut between
        // characters.
        rows.front().push_back(text(header.substr(std::string_view("追加").size())));
    }
    // New minus old: a class with 100 old and 120 new lines shows 20. It is const so that its
    // address has the same type as the other two; the braced list below can only be deduced from
    // pairs of one type.
    const LineCounts growth = result.newTotals - result.oldTotals;
    for (const auto& [label, counts] :
         {std::pair{"旧", &result.oldTotals}, std::pair{"新", &result.newTotals},
          std::pair{"増減", &growth}}) {
        CellTable::Row row = {text(label)};
        for (Column c : kClasses) row.push_back(number(countOf(*counts, c)));
        rows.push_back(std::move(row));
    }
    return CellTable(sheet, std::move(rows), false);
}

std::vector<CellTable> diffSummary(const DiffResult& result) {
    std::vector<CellTable> blocks;
    std::vector<CellTable::Row> versions = {
        {text("版"), text("名前"), text("コミット"), text("日時")}};
    for (const auto& [label, v] :
         {std::pair{"旧", &result.oldVersion}, std::pair{"新", &result.newVersion}}) {
        // A folder has no commit, so its commit and date cells stay empty instead of showing the
        // date of time 0.
        versions.push_back({text(label), text(v->name), text(v->commit),
                            text(v->commit.empty() ? std::string() : localDateText(v->time))});
    }
    blocks.emplace_back(kDiffSummarySheet, std::move(versions), false);
    if (auto scope = diffScope(result)) blocks.push_back(std::move(*scope));
    if (result.facts) blocks.push_back(factsBlock(kDiffSummarySheet, *result.facts));
    blocks.push_back(totalsBlock(kDiffSummarySheet, result));

    // Indexed by the status's enum value. Each row has exactly one status, so the six counts add
    // up to rows.size(), the total written below them.
    const std::array<std::size_t, 6> files = statusCounts(result);
    std::vector<CellTable::Row> byStatus = {{text("状態"), text("ファイル数")}};
    for (DiffStatus s : kStatuses)
        byStatus.push_back(
            {text(std::string(diffStatusText(s))), number(files[static_cast<std::size_t>(s)])});
    byStatus.push_back({text("合計"), number(result.rows.size())});
    blocks.emplace_back(kDiffSummarySheet, std::move(byStatus), true);

    std::vector<CellTable::Row> lines = {{text("行")}};
    for (int c = 0; c < 5; ++c) {
        // "全行数" .. "空行数": the class part of the table's "追加全行数" ...
        const std::string header = diffColumnHeader(3 + c);
        lines.front().push_back(text(header.substr(std::string_view("追加").size())));
    }
    // The kinds start at columns 3, 8, 13 and 18. Changed comment lines, for example, are kind 1
    // and class 2, column 3 + 5 + 2 = 10.
    for (int kind = 0; kind < 4; ++kind) {
        const std::string header = diffColumnHeader(3 + 5 * kind);
        // Here the front of the header is kept, the kind. Cutting at the size of "追加" works for
        // all four because each kind is two characters of the same byte length; a kind of another
        // length would be cut wrongly.
        CellTable::Row row = {text(header.substr(0, std::string_view("追加").size()))};
        for (int c = 0; c < 5; ++c)
            row.push_back(number(diffCountOf(result.sums, 3 + 5 * kind + c)));
        lines.push_back(std::move(row));
    }
    blocks.emplace_back(kDiffSummarySheet, std::move(lines), false);
    return blocks;
}

DiffFolderTable::DiffFolderTable(const DiffResult& result, std::optional<int> depth) {
    const FolderTree tree(result.rows.size(),
                          [&](std::size_t i) { return result.path(result.rows[i]); });
    std::vector<Folder> nodes(tree.nodeCount());
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        // Each file is first added to its own folder's node only; addUp() then carries the sums to
        // the folders above. It has to run before the loop below, which moves nodes out.
        Folder& f = nodes[tree.nodeOf(i)];
        const DiffRow& row = result.rows[i];
        ++f.byStatus[static_cast<std::size_t>(row.status)];
        f.counts += row.counts;
    }
    tree.addUp(nodes);
    for (std::size_t k : tree.rows(depth)) {
        Folder& f = nodes[k];
        f.path = tree.folder(k).empty() ? std::string(".") : tree.folder(k);
        // Folder::operator+= adds statuses and lines but not `files`, so the number of files is
        // taken from the tree.
        f.files = tree.filesBelow(k);
        rows_.push_back(std::move(f));
    }
    totals_.path = "合計";
    // The totals come from the whole result, not from the rows: a folder's row includes what is
    // below it, so a file in a/b counts in both "a" and "a/b", and adding the rows would count it
    // twice.
    totals_.files = result.rows.size();
    totals_.byStatus = statusCounts(result);
    totals_.counts = result.sums;
}

std::string diffFolderHeader(int column) {
    if (column == 0) return "フォルダ名";
    if (column == 1) return "ファイル数";
    if (column < static_cast<int>(kFolderOwnColumns))
        return std::string(diffStatusText(kStatuses[column - 2])) + "ファイル数";
    // Moves the column back to the diff table's numbering: the first count column here is 8, and 8
    // - 8 + 3 = 3, "追加全行数".
    return diffColumnHeader(column - static_cast<int>(kFolderOwnColumns) + 3);
}

std::optional<std::int64_t> DiffFolderTable::cellNumber(std::size_t row, std::size_t column) const {
    if (row == 0 || column == 0 || row > rows_.size() + 1) return std::nullopt;
    // Row 0 is the header, rows 1 to n the folders and row n + 1 the totals: with three folders,
    // row 3 is rows_[2] and row 4 is totals_.
    const Folder& f = row <= rows_.size() ? rows_[row - 1] : totals_;
    if (column == 1) return static_cast<std::int64_t>(f.files);
    if (column < kFolderOwnColumns)
        return static_cast<std::int64_t>(
            f.byStatus[static_cast<std::size_t>(kStatuses[column - 2])]);
    return diffCountOf(f.counts, static_cast<int>(column - kFolderOwnColumns + 3));
}

std::string DiffFolderTable::cellText(std::size_t row, std::size_t column) const {
    if (row == 0) return diffFolderHeader(static_cast<int>(column));
    // Handled before cellNumber(), which gives no number for the name column and would leave the
    // cell empty.
    if (column == 0) return row <= rows_.size() ? rows_[row - 1].path : totals_.path;
    const std::optional<std::int64_t> n = cellNumber(row, column);
    return n ? numberText(*n) : std::string();
}

// The folder table is built for every view, as sheets() shows it whatever the view. The summary
// and the folder rows are copies taken from the result here.
DiffReport::DiffReport(const DiffTable& table, View view, std::optional<int> folderDepth)
    : view_(view),
      summary_(diffSummary(table.result())),
      folders_(table.result(), folderDepth),
      files_(table) {}

std::vector<const TableShape*> DiffReport::blocks() const {
    std::vector<const TableShape*> out;
    for (const CellTable& block : summary_) out.push_back(&block);
    if (view_ == View::byFolder) out.push_back(&folders_);
    if (view_ == View::files) out.push_back(&files_);
    return out;
}

std::vector<const TableShape*> DiffReport::csvBlocks() const {
    if (view_ == View::byFolder) return {&folders_};
    if (view_ == View::files) return {&files_};
    return blocks();
}

// Starts from blocks(), whose last entry is the full table when the view has one, and puts a view
// of fewer columns in its place.
std::vector<const TableShape*> DiffReport::narrowBlocks(std::optional<ColumnsShape>& narrow) const {
    std::vector<const TableShape*> out = blocks();
    // The first count column of each group of five, and everything before
    // the first group.
    const auto totalsOnly = [](std::size_t firstCount, std::size_t columns) {
        std::vector<std::size_t> kept;
        // With the first count at column 8, as in the folder table, this keeps 0 to 7 and then 8,
        // 13, 18 and 23, the total of each kind.
        for (std::size_t c = 0; c < columns; ++c)
            if (c < firstCount || (c - firstCount) % 5 == 0) kept.push_back(c);
        return kept;
    };
    if (view_ == View::files)
        narrow.emplace(files_, totalsOnly(kDiffStatusColumn + 1, files_.columnCount()));
    else if (view_ == View::byFolder)
        narrow.emplace(folders_, totalsOnly(kDiffFolderColumns - 4 * 5, folders_.columnCount()));
    else
        return out;
    // The list now points into the caller's optional, which must outlive it and must not be set
    // again while the list is used.
    out.back() = &*narrow;
    return out;
}

std::vector<TableSheet> DiffReport::sheets() const {
    std::vector<TableSheet> out(3);
    out[0].name = kDiffSummarySheet;
    for (const CellTable& block : summary_) out[0].blocks.push_back(&block);
    out[1] = {kDiffFolderSheet, {&folders_}};
    out[2] = {kDiffFileSheet, {&files_}};
    return out;
}

}  // namespace kwelt
