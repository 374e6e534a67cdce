// The step report of a diff: what every output of a comparison holds around
// its table. A summary comes first (the two versions, the files per status,
// the lines of the four kinds by class), then the files or the folders; the
// workbook puts the three on sheets of their own ("集計", "フォルダ別",
// "ファイル別").
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diff.h"
#include "analysis/diff_table.h"
#include "analysis/folder_tree.h"
#include "analysis/report.h"
#include "analysis/table_shape.h"

namespace kwelt {

inline constexpr std::string_view kDiffSummarySheet = "集計";
inline constexpr std::string_view kDiffFolderSheet = "フォルダ別";
inline constexpr std::string_view kDiffFileSheet = kDiffSheetName;

// A version as a line shows it: the folder, or the revision with its
// abbreviated commit and its date in local time ("v1.0 (1a2b3c4d5e,
// 2026/12/01 10:22 +09:00)").
std::string versionText(const DiffVersion& version);

// What a comparison is limited to or leaves out, when anything: a block of
// 範囲, パス rows, "対象フォルダ" (both revisions' folder) and one
// "除外したサブモジュール" per submodule left out.
std::optional<CellTable> diffScope(const DiffResult& result);

// The step report's block of totals: the old and the new version's lines by
// the class each has in its version, and the growth (new minus old), under
// "合計" and the five class headers ("全行数" ... "空行数").
CellTable totalsBlock(std::string_view sheet, const DiffResult& result);

// The summary's blocks, each a small table: the versions (版, 名前,
// コミット, 日時 in local time), the scope when there is one (diffScope), what
// the report was made with (report_facts.h; when the result states it), the
// old, new and growth totals, the files per
// status with their total, and the lines added, changed, deleted and
// unchanged by class.
std::vector<CellTable> diffSummary(const DiffResult& result);

// The folder table's columns: "フォルダ名", "ファイル数", a count of files for
// each status ("追加ファイル数", ...), then the diff table's count columns.
inline constexpr int kDiffFolderColumns = 2 + 6 + (kDiffColumns - 3);
std::string diffFolderHeader(int column);

// One row per folder of a comparison: the files in it and below it, how
// many of them have each status, and their lines of the four kinds by
// class. A file is in the folder of its new path (a deleted file: its old
// one). Columns: "フォルダ名", "ファイル数", "追加ファイル数", ...,
// "同一ファイル数", then the diff table's count columns; a "合計" row last.
class DiffFolderTable : public TableShape {
public:
    DiffFolderTable(const DiffResult& result, std::optional<int> depth);

    std::string_view sheetName() const override { return kDiffFolderSheet; }
    std::size_t columnCount() const override { return kDiffFolderColumns; }
    std::size_t rowCount() const override { return rows_.size() + 2; }
    std::string cellText(std::size_t row, std::size_t column) const override;
    std::optional<std::int64_t> cellNumber(std::size_t row, std::size_t column) const override;
    bool leftAligned(std::size_t column) const override { return column == 0; }
    std::size_t shortenedColumn() const override { return 0; }

    struct Folder {
        std::string path;  // "." for the versions' root
        std::size_t files = 0;
        std::array<std::size_t, 6> byStatus{};  // indexed by DiffStatus
        DiffCounts counts;

        // Sums of the statuses and lines (folder_tree.h adds up with it).
        Folder& operator+=(const Folder& o) {
            for (std::size_t s = 0; s < byStatus.size(); ++s) byStatus[s] += o.byStatus[s];
            counts += o.counts;
            return *this;
        }
    };
    const std::vector<Folder>& folders() const { return rows_; }
    const Folder& totals() const { return totals_; }

private:
    std::vector<Folder> rows_;
    Folder totals_;
};

// A diff's output for a view: the summary's blocks, then the folders
// (View::byFolder), the files (View::files), or nothing more (View::summary).
class DiffReport {
public:
    // `table` must outlive the report.
    DiffReport(const DiffTable& table, View view, std::optional<int> folderDepth);

    // The blocks the text formats write, in order.
    std::vector<const TableShape*> blocks() const;
    // What a CSV holds: one table, as a count's CSV is its table (a sheet to
    // read on, with one header row): the files or the folders, and with
    // View::summary the summary's blocks, which are the report there.
    std::vector<const TableShape*> csvBlocks() const;
    // The text formats' blocks with the files or folders narrowed to each
    // group's 全行数 (the names, statuses and file counts kept), for a
    // terminal; `narrow` holds the view the last block points to.
    std::vector<const TableShape*> narrowBlocks(std::optional<ColumnsShape>& narrow) const;
    // The workbook's sheets: "集計", "フォルダ別", "ファイル別".
    std::vector<TableSheet> sheets() const;

    View view() const { return view_; }
    const std::vector<CellTable>& summary() const { return summary_; }
    const DiffFolderTable& folders() const { return folders_; }
    const DiffShape& files() const { return files_; }

private:
    View view_;
    std::vector<CellTable> summary_;
    DiffFolderTable folders_;
    DiffShape files_;
};

}  // namespace kwelt
