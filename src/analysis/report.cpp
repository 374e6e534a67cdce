/*
 * Turns a run's results into rows and columns of text for one of four views. The Report
 * constructor picks the column list, builds rows of its own in derived_ for the folder and compare
 * views, then sorts them and cuts them to the top ones. After that cellText answers for single
 * cells: row 0 is the header, rows 1 to shown_ are entries, and row shown_ + 1 holds the totals.
 * Comparing pairs the run's files with a saved run's by normalised path, through SavedIndex.
 * ReportShape answers questions of layout from the finished Report's columns and cell texts.
 */
#include "analysis/report.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "analysis/display_text.h"
#include "analysis/encoding.h"
#include "analysis/folder_tree.h"

namespace kwelt {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

constexpr ReportColumn kFileColumns[] = {
    {ReportField::no},      {ReportField::label}, {ReportField::total}, {ReportField::effective},
    {ReportField::comment}, {ReportField::macro}, {ReportField::blank},
};
constexpr ReportColumn kFolderColumns[] = {
    {ReportField::label, kFolderHeader},
    {ReportField::files, kFilesHeader},
    {ReportField::total},
    {ReportField::effective},
    {ReportField::comment},
    {ReportField::macro},
    {ReportField::blank},
};
// The empty header counts as given, so cellText does not fall back to the file name header for it.
constexpr ReportColumn kSummaryColumns[] = {
    {ReportField::label, ""}, {ReportField::files, kFilesHeader},
    {ReportField::total},     {ReportField::effective},
    {ReportField::comment},   {ReportField::macro},
    {ReportField::blank},
};
constexpr ReportColumn kCompareColumns[] = {
    {ReportField::no},        {ReportField::change, kChangeHeader},
    {ReportField::label},     {ReportField::total},
    {ReportField::effective}, {ReportField::comment},
    {ReportField::macro},     {ReportField::blank},
};

std::span<const ReportColumn> columnsOf(View view) {
    switch (view) {
        case View::files: return kFileColumns;
        case View::byFolder: return kFolderColumns;
        case View::summary: return kSummaryColumns;
        case View::compare: return kCompareColumns;
    }
    return kFileColumns;
}

}  // namespace

std::optional<Column> countColumn(ReportField field) {
    switch (field) {
        case ReportField::total: return Column::total;
        case ReportField::effective: return Column::effective;
        case ReportField::comment: return Column::comment;
        case ReportField::macro: return Column::macro;
        case ReportField::blank: return Column::blank;
        default: return std::nullopt;
    }
}

std::string_view changeText(Change change) {
    switch (change) {
        case Change::added: return "追加";
        case Change::removed: return "削除";
        case Change::changed: return "変更";
    }
    return {};
}

std::string_view changeName(Change change) {
    switch (change) {
        case Change::added: return "added";
        case Change::removed: return "removed";
        case Change::changed: return "changed";
    }
    return {};
}

// The builders fill derived_ only after table_ has been made on it, so sorting and counting rows
// must wait until they are done. The files and summary views start from a copy of the given table
// instead.
Report::Report(const ResultTable& table, const ReportOptions& options)
    : view_(options.view),
      run_(table.run()),
      base_(options.base),
      currentFolder_(options.currentFolder),
      columns_(columnsOf(options.view)),
      table_(options.view == View::files || options.view == View::summary ? table
                                                                          : ResultTable(derived_)) {
    if (view_ == View::byFolder) buildFolders(options.folderDepth);
    if (view_ == View::compare) buildChanges();
    // The summary has no entries: shown_ keeps its initial value, and sorting and `top` have no
    // effect on it.
    if (view_ == View::summary) return;
    if (options.sortColumn) table_.sortBy(*options.sortColumn, options.sortDescending);
    shown_ = table_.fileCount();
    if (options.top > 0) shown_ = std::min(shown_, options.top);
}

// Numbers follow the run's order, not the rows': the file at index 4 is number 5 wherever sorting
// puts it. In a comparison it is the place in the new run, so a removed file has none.
std::optional<std::int64_t> Report::number(std::size_t entry) const {
    switch (view_) {
        case View::files: return static_cast<std::int64_t>(entry + 1);
        case View::compare:
            if (changes_[entry].after == kNone) return std::nullopt;
            return static_cast<std::int64_t>(changes_[entry].after + 1);
        default: return std::nullopt;
    }
}

// Only for the compare view, as buildChanges alone fills changes_. The pointer leads into the
// saved run, which must outlive its use; an added file gives null.
const LineCounts* Report::before(std::size_t entry) const {
    const std::size_t i = changes_[entry].before;
    return i == kNone ? nullptr : &base_->counts[i];
}

const LineCounts* Report::after(std::size_t entry) const {
    const std::size_t i = changes_[entry].after;
    return i == kNone ? nullptr : &run_.counts[i];
}

std::string Report::cellText(std::size_t row, std::size_t column) const {
    const ReportField field = columns_[column].field;
    // Our own texts are written in the system's encoding, as the paths are
    // (the result table's headers already are).
    if (row == 0) {
        if (const std::optional<std::string_view> own = columns_[column].header)
            return fixedText(*own);
        const std::optional<Column> count = countColumn(field);
        return std::string(columnHeader(count                      ? *count
                                        : field == ReportField::no ? Column::no
                                                                   : Column::fileName));
    }
    if (row > shown_ + 1) return {};
    const bool totalsRow = row == shown_ + 1;
    // The totals row has no entry and the 0 is only filler, so each case below must look at
    // totalsRow before it uses `entry`.
    const std::size_t entry = totalsRow ? 0 : entryOf(row);
    if (const std::optional<Column> count = countColumn(field))
        return numberText(countOf(totalsRow ? totals() : counts(entry), *count));
    switch (field) {
        case ReportField::no: {
            if (totalsRow) return {};
            const std::optional<std::int64_t> n = number(entry);
            return n ? numberText(*n) : std::string();
        }
        case ReportField::change:
            return totalsRow ? std::string() : fixedText(changeText(change(entry)));
        case ReportField::label: return totalsRow ? std::string(totalsLabel()) : path(entry);
        case ReportField::files:
            return numberText(static_cast<std::int64_t>(totalsRow ? totalFiles() : files(entry)));
        default: return {};
    }
}

// One row per folder (folder_tree.h), each summing everything below it.
void Report::buildFolders(std::optional<int> depth) {
    std::string path;  // the tree takes each path before it asks for the next
    const FolderTree tree(run_.fileCount(), [this, &path](std::size_t i) {
        run_.paths.read(i, path);
        return std::string_view(path);
    });
    std::vector<LineCounts> sums(tree.nodeCount());
    // Each file's counts go to its own node first; addUp then carries them to the folders above,
    // so it must run before rows are taken from `sums`.
    for (std::size_t i = 0; i < run_.fileCount(); ++i) sums[tree.nodeOf(i)] += run_.counts[i];
    tree.addUp(sums);
    for (std::size_t k : tree.rows(depth)) {
        derived_.paths.push_back(tree.folder(k).empty() ? std::string(".") : tree.folder(k));
        derived_.counts.push_back(sums[k]);
        folderFiles_.push_back(tree.filesBelow(k));
    }
    derived_.statuses.assign(derived_.paths.size(), platform::OpenStatus::ok);
    // Not the sum of the rows: with nested folders, a file in a/b can count in the row of a as
    // well.
    derived_.sums = run_.sums;
}

// Brings different spellings of a path to one form: with the folder /home/w, "./src//a.cpp"
// becomes "/home/w/src/a.cpp". Without a folder a relative path stays relative. Parts that are
// ".." are kept, so "a/../b" and "b" remain different.
std::string comparedPath(std::string_view path, std::string_view currentFolder) {
    std::string joined;
    if (!path.starts_with('/') && !currentFolder.empty()) {
        joined.assign(currentFolder);
        joined += '/';
    }
    joined += path;
    std::string out;
    if (joined.starts_with('/')) out = "/";
    std::size_t at = 0;
    while (at <= joined.size()) {
        std::size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string_view part(joined.data() + at, end - at);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out += part;
        }
        at = end + 1;
    }
    return out;
}

namespace {

// The saved run's files by compared path, each path's occurrences in order:
// the first one not yet paired, then a chain through `next_`. A list per path
// would cost a block of memory for each of a million paths.
class SavedIndex {
public:
    // For a path at 2, 5 and 9 the map holds 2, and next_ leads from 2 to 5 and from 5 to 9. last_
    // is found through the map's value, so chains can grow only until take() moves that value on.
    SavedIndex(const SavedRun& saved, std::string_view currentFolder)
        : next_(saved.paths.size(), kNone), last_(saved.paths.size(), kNone) {
        first_.reserve(saved.paths.size());
        for (std::size_t j = 0; j < saved.paths.size(); ++j) {
            auto [at, added] = first_.try_emplace(comparedPath(saved.paths[j], currentFolder), j);
            if (!added) next_[last_[at->second]] = j;  // behind the path's last occurrence
            last_[at->second] = j;
        }
        last_ = {};
    }

    // The first saved occurrence of `key` not yet paired, now paired; or kNone.
    std::size_t take(const std::string& key) {
        const auto it = first_.find(key);
        if (it == first_.end() || it->second == kNone) return kNone;
        const std::size_t j = it->second;
        it->second = next_[j];
        return j;
    }

private:
    std::unordered_map<std::string, std::size_t> first_;
    std::vector<std::size_t> next_;
    std::vector<std::size_t> last_;  // by a path's first occurrence: its last so far
};

}  // namespace

// Repeated paths do not matter for a yes or no, so a set does instead of SavedIndex; the first
// saved path found in it ends the search.
bool anyFilePairs(const RunResult& run, const SavedRun& saved, std::string_view currentFolder) {
    std::unordered_set<std::string> paths;
    paths.reserve(run.paths.size());
    for (const std::string& path : run.paths)
        paths.insert(comparedPath(validUtf8(path), currentFolder));
    for (const std::string& path : saved.paths)
        if (paths.contains(comparedPath(path, currentFolder))) return true;
    return false;
}

// Files are paired by path, the k-th occurrence of a path in the run with its
// k-th occurrence in the saved run. Paths are compared as the JSON holds them,
// so a path that is no UTF-8 still finds its saved self, after the same
// normalisation on both sides (comparedPath).
void Report::buildChanges() {
    static const SavedRun kEmpty;
    // Without a saved run every file counts as added. The empty run is static because base_ goes
    // on pointing at it after this call.
    if (base_ == nullptr) base_ = &kEmpty;
    SavedIndex saved(*base_, currentFolder_);
    for (std::size_t j = 0; j < base_->paths.size(); ++j) baseSums_ += base_->counts[j];
    std::vector<bool> matched(base_->paths.size(), false);
    // Appends to three lists in step, so that one index finds an entry's change, path and delta
    // alike.
    auto add = [&](Change change, std::size_t before, std::size_t after, const std::string& path,
                   const LineCounts& delta) {
        changes_.push_back({change, before, after});
        derived_.paths.push_back(path);
        derived_.counts.push_back(delta);
    };
    for (std::size_t i = 0; i < run_.fileCount(); ++i) {
        // Taking once per file, in run order, is what pairs k-th with k-th. The normalised path
        // serves only as the key; the row shows the path as the run holds it.
        const std::size_t j = saved.take(comparedPath(validUtf8(run_.paths[i]), currentFolder_));
        if (j == kNone) {
            ++tally_.added;
            add(Change::added, kNone, i, run_.paths[i], run_.counts[i]);
            continue;
        }
        matched[j] = true;
        if (base_->counts[j] == run_.counts[i]) {
            ++tally_.unchanged;
            continue;
        }
        ++tally_.changed;
        // New minus old: a file that went from 120 lines to 100 shows -20.
        add(Change::changed, j, i, run_.paths[i], run_.counts[i] - base_->counts[j]);
    }
    for (std::size_t j = 0; j < base_->paths.size(); ++j) {
        if (matched[j]) continue;
        ++tally_.removed;
        // Counts taken from nothing: a removed file of 30 lines gives -30. These rows follow all
        // others, in the saved run's order, until the table is sorted.
        add(Change::removed, j, kNone, base_->paths[j], LineCounts{} - base_->counts[j]);
    }
    derived_.statuses.assign(derived_.paths.size(), platform::OpenStatus::ok);
    derived_.sums = run_.sums - baseSums_;
}

std::string_view ReportShape::sheetName() const { return kResultSheetName; }

// Reads the number back from the cell's text, so the two agree. The whole text must parse: "-20"
// gives a number, an empty text none, and "1,234" none either, as from_chars stops at the comma.
std::optional<std::int64_t> ReportShape::cellNumber(std::size_t row, std::size_t column) const {
    const ReportField field = report_.columns()[column].field;
    const bool numeric =
        field == ReportField::no || field == ReportField::files || countColumn(field).has_value();
    if (row == 0 || !numeric) return std::nullopt;
    const std::string text = report_.cellText(row, column);
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// The label (path) and change columns read from the left, numbers from the right.
bool ReportShape::leftAligned(std::size_t column) const {
    const ReportField field = report_.columns()[column].field;
    return field == ReportField::label || field == ReportField::change;
}

// The label stands at index 1 for files, 2 for a comparison and 0 for the other two views.
std::size_t ReportShape::shortenedColumn() const {
    const auto columns = report_.columns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == ReportField::label) return c;
    return kNoColumn;
}

}  // namespace kwelt
