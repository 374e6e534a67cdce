// What an output shows of a run: its files as the result table orders them,
// a subtotal per folder, the totals alone, or the changes since a saved run.
// Every format writes a report, so each view has the same rows and columns
// in every format; only the spelling differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/result_table.h"
#include "analysis/saved_run.h"
#include "analysis/table_shape.h"

namespace kwelt {

enum class View {
    files,     // one row per file (the result table)
    byFolder,  // one row per folder: the files in it and below it
    summary,   // the totals row alone, with the number of files
    compare,   // one row per file added, removed or changed since a saved run
};

struct ReportOptions {
    View view = View::files;
    // byFolder: how many levels below the top folder (the deepest folder that
    // holds every file) get rows; nothing: all.
    std::optional<int> folderDepth;
    // Reorders the rows as ResultTable::sortBy does; nothing keeps the order
    // of the table (files), of the tree (folders) or of the run (compare).
    std::optional<Column> sortColumn;
    bool sortDescending = false;
    // At most this many rows above the totals (0: all). The totals row is
    // always the whole run's.
    std::size_t top = 0;
    const SavedRun* base = nullptr;  // compare: the saved run; required there
    // compare: the folder relative paths of both runs are taken from (the
    // current folder of the command), so that a run saved from "." pairs with
    // one from "./" or from the absolute path. Empty: relative paths stay so.
    std::string currentFolder;
};

// A path as --compare pairs it: made absolute from `currentFolder` when it is
// relative and a folder is given, with empty and "." parts dropped
// ("./src//a.c" is "src/a.c", or "/home/u/p/src/a.c" from "/home/u/p").
// ".." is kept as written: what it leads to depends on links.
std::string comparedPath(std::string_view path, std::string_view currentFolder);

// Whether any file of `run` finds a file of the saved run, paired as the
// comparison pairs them.
bool anyFilePairs(const RunResult& run, const SavedRun& saved, std::string_view currentFolder);

enum class ReportField { no, change, label, files, total, effective, comment, macro, blank };

struct ReportColumn {
    ReportField field;
    // Nothing: the result table's own header of the same column ("No.",
    // "ファイル名" and the counts), kept in one place there.
    std::optional<std::string_view> header = std::nullopt;
};

// The count column a field shows, for the five counts.
std::optional<Column> countColumn(ReportField field);

enum class Change { added, removed, changed };
std::string_view changeText(Change change);  // "追加", "削除", "変更"
std::string_view changeName(Change change);  // "added", "removed", "changed"

// Headers of the columns that only views have.
inline constexpr std::string_view kFolderHeader = "フォルダ名";
inline constexpr std::string_view kFilesHeader = "ファイル数";
inline constexpr std::string_view kChangeHeader = "変化";

class Report {
public:
    // `table` (and the run and saved run behind it) must outlive the report.
    Report(const ResultTable& table, const ReportOptions& options);
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    View view() const { return view_; }
    std::span<const ReportColumn> columns() const { return columns_; }

    // Row 0 the header, rows 1..shownRows() the entries, then the totals row.
    std::size_t rowCount() const { return shown_ + 2; }
    std::size_t shownRows() const { return shown_; }
    std::string cellText(std::size_t row, std::size_t column) const;

    // The entry on row `row` (1..shownRows()): a file of the run (files), a
    // folder (byFolder) or a change (compare).
    std::size_t entryOf(std::size_t row) const { return table_.fileIndex(row); }
    // A file's path, a folder (shown "." for the current folder), a changed
    // file's path (for a removed file, as the saved run holds it).
    std::string path(std::size_t entry) const { return table_.run().paths[entry]; }
    // A file's counts, a folder's sums, a change's difference (after - before).
    const LineCounts& counts(std::size_t entry) const { return table_.run().counts[entry]; }
    // The file's "No." in the run; nothing for folders and removed files.
    std::optional<std::int64_t> number(std::size_t entry) const;
    // Files: why a row is zeros.
    platform::OpenStatus status(std::size_t entry) const { return run_.statuses[entry]; }
    // byFolder: the files in the folder and below it.
    std::size_t files(std::size_t entry) const { return folderFiles_[entry]; }
    // compare: what changed, and the counts on each side (null on the side
    // where the file is missing).
    Change change(std::size_t entry) const { return changes_[entry].change; }
    const LineCounts* before(std::size_t entry) const;
    const LineCounts* after(std::size_t entry) const;

    // The totals row: the run's sums (compare: their difference) and files.
    const LineCounts& totals() const { return table_.run().sums; }
    std::size_t totalFiles() const { return run_.fileCount(); }

    // compare: the saved run's sums and files, and how many files changed how.
    LineCounts baseTotals() const { return baseSums_; }
    std::size_t baseFiles() const { return base_ != nullptr ? base_->paths.size() : 0; }
    struct Tally {
        std::size_t added = 0, removed = 0, changed = 0, unchanged = 0;
    };
    Tally tally() const { return tally_; }

private:
    struct ChangeEntry {
        Change change;
        std::size_t before;  // index into the saved run, or npos
        std::size_t after;   // index into the run, or npos
    };

    void buildFolders(std::optional<int> depth);
    void buildChanges();

    View view_;
    const RunResult& run_;
    const SavedRun* base_;
    std::string currentFolder_;
    std::span<const ReportColumn> columns_;
    RunResult derived_;  // folders or changes, as rows of a table
    std::vector<std::size_t> folderFiles_;
    std::vector<ChangeEntry> changes_;
    LineCounts baseSums_;
    Tally tally_;
    ResultTable table_;  // over the run (files) or derived_
    std::size_t shown_ = 0;
};

// The workbook's sheet of a count's report.
inline constexpr std::string_view kResultSheetName = "解析結果";

// A report as the one table shape the formats write: its columns and cells as
// the report gives them; "No.", file counts and the counts are numbers.
class ReportShape : public TableShape {
public:
    // `report` must outlive the shape.
    explicit ReportShape(const Report& report) : report_(report) {}

    std::string_view sheetName() const override;
    std::size_t columnCount() const override { return report_.columns().size(); }
    std::size_t rowCount() const override { return report_.rowCount(); }
    std::string cellText(std::size_t row, std::size_t column) const override {
        return report_.cellText(row, column);
    }
    std::optional<std::int64_t> cellNumber(std::size_t row, std::size_t column) const override;
    bool leftAligned(std::size_t column) const override;
    std::size_t shortenedColumn() const override;

private:
    const Report& report_;
};

}  // namespace kwelt
