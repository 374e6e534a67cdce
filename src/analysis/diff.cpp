#include "analysis/diff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "analysis/history.h"
#include "analysis/line_diff.h"
#include "analysis/memory_budget.h"
#include "analysis/pair_comparison.h"
#include "analysis/renames.h"
#include "analysis/version_reader.h"
#include "analysis/worker_pool.h"
#include "count/CVornAnalyze.h"
#include "count/line_classifier.h"
#include "platform/file_input.h"
#include "platform/git_refs.h"
#include "platform/git_tree.h"
#include "platform/large_blocks.h"
#include "platform/paths.h"
#include "platform/work_tree.h"

namespace kwelt {

namespace {

// Where the files of the two versions come from: the result's path lists,
// and for a revision's files their blob ids (empty lists: every file is on
// disk) in the repository `repository`.
struct Versions {
    const DiffResult* result = nullptr;
    std::vector<std::string> blobs[2];
    std::string repository;
    mutable std::atomic<std::uint64_t> blobsRead{0};

    bool isBlob(int side, std::size_t index) const {
        return !blobs[side].empty() && !blobs[side][index].empty();
    }
    const std::string& path(int side, std::size_t index) const {
        return side == 0 ? result->oldPaths[index] : result->newPaths[index];
    }
    Version version(int side, std::size_t index) const {
        static const std::string kOnDisk;
        return Version{&path(side, index), isBlob(side, index) ? &blobs[side][index] : &kOnDisk};
    }
};

struct DiffWorker {
    PairComparer pairs;
    PairOutcome outcome;
    std::string why;  // the row's reasons beyond its statuses
};

// One row: a file in one version counted as read, a file in both compared.
void compareRow(DiffRow& row, const Versions& v, DiffWorker& w, const PairRules& rules) {
    VersionReader& reader = w.pairs.reader();
    reader.from(v.repository);
    const std::uint64_t readBefore = reader.blobsRead();
    w.why.clear();
    try {
        if (!row.inOld()) {
            row.newStatus = reader.count(v.version(1, row.newIndex), row.counts.added, w.why);
        } else if (!row.inNew()) {
            row.oldStatus = reader.count(v.version(0, row.oldIndex), row.counts.deleted, w.why);
        } else {
            w.pairs.compare(v.version(0, row.oldIndex), v.version(1, row.newIndex), rules,
                            w.outcome);
            row.counts = w.outcome.counts;
            row.whole = w.outcome.whole;
            row.oldStatus = w.outcome.oldStatus;
            row.newStatus = w.outcome.newStatus;
            row.oldClasses = w.outcome.oldClasses;
            w.why = w.outcome.why;
        }
    } catch (const std::bad_alloc&) {
        // A version too big to hold: the row says so, and the run goes on
        // with the other files.
        row.counts = DiffCounts{};
        row.oldClasses.reset();
        row.whole = false;
        if (row.inOld()) row.oldStatus = platform::OpenStatus::otherError;
        if (row.inNew()) row.newStatus = platform::OpenStatus::otherError;
        w.pairs.release();
    }
    v.blobsRead += reader.blobsRead() - readBefore;
    row.status = statusOf(row);
}

}  // namespace

std::string_view relativePath(std::string_view root, std::string_view path) {
    if (path.size() > root.size() && path.substr(0, root.size()) == root &&
        path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return path;
}

std::string_view DiffResult::path(const DiffRow& row) const {
    return row.inNew() ? relativePath(newKeyRoot(), newPaths[row.newIndex])
                       : relativePath(oldKeyRoot(), oldPaths[row.oldIndex]);
}

DiffStatus statusOf(const DiffRow& row) {
    if (!row.inOld()) return DiffStatus::added;
    if (!row.inNew()) return DiffStatus::deleted;
    const DiffCounts& c = row.counts;
    const bool differs =
        c.added.totalLines != 0 || c.changed.totalLines != 0 || c.deleted.totalLines != 0;
    if (row.moved) return differs ? DiffStatus::movedChanged : DiffStatus::moved;
    return differs ? DiffStatus::changed : DiffStatus::unchanged;
}

std::string_view DiffResult::oldRelativePath(const DiffRow& row) const {
    return row.inOld() ? relativePath(oldKeyRoot(), oldPaths[row.oldIndex]) : std::string_view();
}

std::string DiffResult::label(const DiffRow& row) const {
    if (!row.moved) return std::string(path(row));
    return std::string(oldRelativePath(row)) + " → " + std::string(path(row));
}

std::vector<DiffRow> pairPaths(std::string_view oldRoot, const std::vector<std::string>& oldPaths,
                               std::string_view newRoot, const std::vector<std::string>& newPaths) {
    std::unordered_map<std::string_view, std::size_t> oldAt;  // relative path -> first place
    oldAt.reserve(oldPaths.size());
    for (std::size_t i = 0; i < oldPaths.size(); ++i) {
        if (!oldPaths[i].empty()) oldAt.try_emplace(relativePath(oldRoot, oldPaths[i]), i);
    }
    std::vector<std::uint8_t> paired(oldPaths.size(), 0);

    std::vector<DiffRow> rows;
    std::unordered_set<std::string_view> seen;
    seen.reserve(newPaths.size());
    for (std::size_t j = 0; j < newPaths.size(); ++j) {
        if (newPaths[j].empty()) continue;
        const std::string_view rel = relativePath(newRoot, newPaths[j]);
        if (!seen.insert(rel).second) continue;
        DiffRow row;
        row.newIndex = j;
        if (auto it = oldAt.find(rel); it != oldAt.end()) {
            row.oldIndex = it->second;
            paired[it->second] = 1;
        }
        rows.push_back(row);
    }
    for (std::size_t i = 0; i < oldPaths.size(); ++i) {
        if (oldPaths[i].empty()) continue;
        const std::string_view rel = relativePath(oldRoot, oldPaths[i]);
        if (paired[i] || oldAt.at(rel) != i) continue;  // paired, or a later listing of a path
        DiffRow row;
        row.oldIndex = i;
        rows.push_back(row);
    }
    rows.shrink_to_fit();
    return rows;
}

namespace {

struct SignatureWorker {
    VersionReader reader;
};

// True when the file was read whole and signed, its counts in `counts`.
bool sign(const Versions& v, int side, std::size_t index, std::uint64_t wholeFileSize,
          SignatureWorker& w, FileSignature& sig, LineCounts& counts) {
    const std::string& path = v.path(side, index);
    sig.path = path;
    // A file above the whole-file size is never held whole: it pairs with
    // nothing, as git leaves such files out of its search for renames.
    const Version version = v.version(side, index);
    w.reader.from(v.repository);
    if (w.reader.size(version) > wholeFileSize) return false;
    std::string_view bytes;
    // A file that cannot be read whole pairs with nothing.
    std::string why;
    const std::uint64_t readBefore = w.reader.blobsRead();
    const platform::OpenStatus status = w.reader.read(version, 0, bytes, why);
    v.blobsRead += w.reader.blobsRead() - readBefore;
    if (status != platform::OpenStatus::ok) return false;
    counts = signBytes(bytes, w.reader.classifier(), sig);
    return true;
}

}  // namespace

LineCounts signBytes(std::string_view bytes, LineClassifier& classifier, FileSignature& sig) {
    signContents(bytes, sig);
    classifier.reset();
    classifier.feedConst(bytes.data(), bytes.size());
    return classifier.finish();
}

namespace {

// Blobs' counts by id, taken from the reads that looked for moved files.
using KnownCounts = std::unordered_map<std::string_view, LineCounts>;

// Pairs the rows of files only in the old version with those only in the new
// one where their contents say they are one file moved; the old row goes,
// the new one keeps its place and gets the old path. A blob at several of
// those paths is read once; the counts of the blobs read go to `known`.
void followRenames(DiffResult& result, const Versions& v, const DiffOptions& options,
                   KnownCounts& known) {
    std::vector<std::size_t> goneRows, addedRows;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const DiffRow& row = result.rows[i];
        if (row.inOld() && !row.inNew()) goneRows.push_back(i);
        if (row.inNew() && !row.inOld()) addedRows.push_back(i);
    }
    if (goneRows.empty() || addedRows.empty()) return;
    std::vector<FileSignature> gone(goneRows.size()), added(addedRows.size());
    // Entry k is gone file k, then added file k - gone.size().
    const std::size_t total = gone.size() + added.size();
    auto sideOf = [&](std::size_t k) { return k < gone.size() ? 0 : 1; };
    auto indexOf = [&](std::size_t k) {
        return k < gone.size() ? result.rows[goneRows[k]].oldIndex
                               : result.rows[addedRows[k - gone.size()]].newIndex;
    };
    auto signatureOf = [&](std::size_t k) -> FileSignature& {
        return k < gone.size() ? gone[k] : added[k - gone.size()];
    };
    // The entry whose reading gives entry k's contents: the first of its blob.
    std::vector<std::size_t> reader(total), work;
    {
        std::unordered_map<std::string_view, std::size_t> first;
        for (std::size_t k = 0; k < total; ++k) {
            reader[k] = k;
            const int side = sideOf(k);
            const std::size_t index = indexOf(k);
            if (v.isBlob(side, index))
                reader[k] = first.try_emplace(v.blobs[side][index], k).first->second;
            if (reader[k] == k) work.push_back(k);
        }
    }
    std::vector<LineCounts> counts(work.size());
    std::vector<char> read(work.size(), 0);
    PoolOptions signing = options;
    signing.progress = nullptr;
    const std::size_t signedCount =
        runRows<SignatureWorker>(work.size(), signing, [&](std::size_t j, SignatureWorker& w) {
            const std::size_t k = work[j];
            read[j] =
                sign(v, sideOf(k), indexOf(k), options.wholeFileSize, w, signatureOf(k), counts[j]);
        });
    if (signedCount < work.size()) return;  // stopped: the comparison stops too
    for (std::size_t j = 0; j < work.size(); ++j) {
        const std::size_t k = work[j];
        if (read[j] && v.isBlob(sideOf(k), indexOf(k)))
            known.emplace(v.blobs[sideOf(k)][indexOf(k)], counts[j]);
    }
    for (std::size_t k = 0; k < total; ++k) {
        if (reader[k] == k) continue;
        FileSignature& sig = signatureOf(k);
        sig = signatureOf(reader[k]);
        sig.path = v.path(sideOf(k), indexOf(k));
    }
    const RenamePairs found = pairRenames(gone, added);
    result.renamesLimited = found.limited;
    std::vector<char> drop(result.rows.size(), 0);
    for (const auto& [g, a] : found.pairs) {
        DiffRow& row = result.rows[addedRows[a]];
        row.oldIndex = result.rows[goneRows[g]].oldIndex;
        row.moved = true;
        drop[goneRows[g]] = 1;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < result.rows.size(); ++i)
        if (!drop[i]) result.rows[kept++] = result.rows[i];
    result.rows.resize(kept);
}

// The blob a row counts alone: its file is listed in one version only, or
// is the same blob in both. None for a file on disk or two blobs to compare.
const std::string* blobCountedAlone(const DiffRow& row, const Versions& v) {
    if (!row.inOld()) return v.isBlob(1, row.newIndex) ? &v.blobs[1][row.newIndex] : nullptr;
    if (!row.inNew()) return v.isBlob(0, row.oldIndex) ? &v.blobs[0][row.oldIndex] : nullptr;
    if (v.isBlob(0, row.oldIndex) && v.isBlob(1, row.newIndex) &&
        v.blobs[0][row.oldIndex] == v.blobs[1][row.newIndex])
        return &v.blobs[1][row.newIndex];
    return nullptr;
}

// Where such a row keeps its blob's counts: added, deleted or unchanged lines.
template <typename Row>
auto& aloneCounts(Row& row) {
    return !row.inOld() ? row.counts.added : !row.inNew() ? row.counts.deleted : row.counts.same;
}

void setAlone(DiffRow& row, const LineCounts& counts, platform::OpenStatus status) {
    aloneCounts(row) = counts;
    if (row.inOld()) row.oldStatus = status;
    if (row.inNew()) row.newStatus = status;
    row.status = statusOf(row);
}

// Rows that count a blob alone, each blob read by one of them: the counts a
// row takes from the search for moved files (kKnown, filled in here), from
// the first row of its blob (that row's place), or from reading it (kSelf).
constexpr std::size_t kSelf = DiffRow::kNone;
constexpr std::size_t kKnown = kSelf - 1;

std::vector<std::size_t> shareBlobCounts(DiffResult& result, const Versions& v,
                                         const KnownCounts& known) {
    std::vector<std::size_t> countedBy(result.rows.size(), kSelf);
    std::unordered_map<std::string_view, std::size_t> first;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        DiffRow& row = result.rows[i];
        const std::string* id = blobCountedAlone(row, v);
        if (id == nullptr) continue;
        if (const auto found = known.find(*id); found != known.end()) {
            setAlone(row, found->second, platform::OpenStatus::ok);
            countedBy[i] = kKnown;
            continue;
        }
        const std::size_t at = first.try_emplace(*id, i).first->second;
        if (at != i) countedBy[i] = at;
    }
    return countedBy;
}

// The pairs of result.rows followed across renames (with options.renames)
// and compared on the pool; a stop leaves the rows compared by then.
void compareRows(DiffResult& result, const Versions& v, const DiffOptions& options) {
    std::vector<std::size_t> countedBy;
    {
        KnownCounts known;
        if (options.renames && !options.stopAsked()) followRenames(result, v, options, known);
        countedBy = shareBlobCounts(result, v, known);
    }
    // What a row frees goes back at once, so the jobs taking turns under the
    // budget do not each keep their largest row's memory.
    platform::mapLargeBlocksApart();
    MemoryBudget budget(options.memoryBudget);
    PairRules rules;
    rules.wholeFileSize = options.wholeFileSize;
    rules.budget = &budget;
    std::mutex reasons;
    const std::size_t compared =
        runRows<DiffWorker>(result.rows.size(), options, [&](std::size_t i, DiffWorker& w) {
            if (countedBy[i] != kSelf) return;
            compareRow(result.rows[i], v, w, rules);
            if (!w.why.empty()) {
                std::lock_guard<std::mutex> lock(reasons);
                result.readErrors.emplace(i, w.why);
            }
        });
    // A row's blob was counted by a row before it, so within the rows compared.
    for (std::size_t i = 0; i < compared; ++i) {
        const std::size_t from = countedBy[i];
        if (from == kSelf || from == kKnown) continue;
        DiffRow& row = result.rows[i];
        const DiffRow& counted = result.rows[from];
        setAlone(row, aloneCounts(counted),
                 counted.inNew() ? counted.newStatus : counted.oldStatus);
        if (const auto why = result.readErrors.find(from); why != result.readErrors.end())
            result.readErrors.emplace(i, why->second);
    }
    result.mostHeld = budget.peak();
    result.blobsRead = v.blobsRead;
    if (compared < result.rows.size()) {
        result.stopped = true;
        result.rows.resize(compared);
        result.readErrors.erase(result.readErrors.lower_bound(compared), result.readErrors.end());
    }
    for (const DiffRow& row : result.rows) {
        result.sums += row.counts;
        result.oldTotals += row.oldCounts();
        result.newTotals += row.newCounts();
    }
}

}  // namespace

DiffResult diffPathLists(std::string oldRoot, std::vector<std::string> oldPaths,
                         std::string newRoot, std::vector<std::string> newPaths,
                         const DiffOptions& options) {
    DiffResult result;
    result.oldRoot = std::move(oldRoot);
    result.newRoot = std::move(newRoot);
    result.oldVersion.name = result.oldRoot;
    result.newVersion.name = result.newRoot;
    result.oldPaths = std::move(oldPaths);
    result.newPaths = std::move(newPaths);
    result.rows = pairPaths(result.oldRoot, result.oldPaths, result.newRoot, result.newPaths);
    Versions v;
    v.result = &result;
    compareRows(result, v, options);
    return result;
}

namespace {

// The date a reflog selector asks for ("@{2025-10-01}", "@{2025-10-01
// 12:00}", "@{3 weeks ago}", "@{3.weeks.ago}", "@{yesterday}"), in seconds
// since 1970. Nothing for a selector by number ("@{1}", "@{-1}"),
// "@{upstream}" and "@{push}", or a date written in a way not listed here:
// those are left to libgit2 without a word.
std::optional<std::int64_t> selectorDate(std::string_view text, std::int64_t now) {
    if (auto date = parseHistoryDate(text, false)) return date;
    if (text == "yesterday") return now - 86400;
    std::string words(text);
    std::replace(words.begin(), words.end(), '.', ' ');
    std::istringstream in(words);
    std::int64_t count = 0;
    std::string unit, ago, rest;
    if (!(in >> count >> unit >> ago) || (in >> rest) || ago != "ago" || count < 0) return {};
    if (unit.size() > 1 && unit.back() == 's') unit.pop_back();
    static const std::pair<std::string_view, std::int64_t> kUnits[] = {
        {"second", 1},    {"minute", 60},        {"hour", 3600},       {"day", 86400},
        {"week", 604800}, {"month", 30 * 86400}, {"year", 365 * 86400}};
    for (const auto& [name, seconds] : kUnits)
        if (unit == name && count <= now / seconds) return now - count * seconds;
    return {};
}

// Git's warning for "REF@{date}" whose log starts after the date (libgit2
// takes the oldest entry without one); empty when there is nothing to say.
std::string logNoteOf(platform::GitRepository& repo, std::string_view revision) {
    const std::size_t open = revision.find("@{");
    if (open == std::string_view::npos) return {};
    const std::size_t close = revision.find('}', open);
    if (close == std::string_view::npos) return {};
    const std::string_view selector = revision.substr(open + 2, close - open - 2);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::optional<std::int64_t> date = selectorDate(selector, now);
    const std::string name(revision.substr(0, open));
    platform::GitRepository::LogEntry oldest;
    if (!date || !repo.oldestLogEntry(name, oldest) || *date >= oldest.time) return {};
    std::string_view shown = name;
    if (name.empty()) {
        shown = oldest.reference;
        if (shown.starts_with("refs/heads/")) shown.remove_prefix(11);
    }
    return "log for '" + std::string(shown) + "' only goes back to " +
           commitDateText(oldest.time, oldest.offsetMinutes);
}

// The commit a revision side names; "REV:folder" (a part of a revision's
// tree) names the commit of REV. A revision read a moment ago is known, so
// a failure here only leaves the commit unnamed.
void describeRevision(const Source& source, DiffVersion& version) {
    platform::GitRepository repo;
    std::string error;
    if (!repo.open(source.repository.empty() ? "." : source.repository, error)) return;
    platform::GitRepository::Commit commit;
    // A folder the revision's tree lacks names no object, yet REV's commit.
    if (!repo.describe(source.text, commit, error) || commit.id.empty()) {
        const std::size_t colon = source.text.find(':');
        if (colon != std::string::npos && colon > 0)
            repo.describe(source.text.substr(0, colon), commit, error);
    }
    version.commit = commit.id;
    version.time = commit.time;
    version.offsetMinutes = commit.offsetMinutes;
    version.logNote = logNoteOf(repo, source.text);
}

}  // namespace

bool diffSources(const Sources& oldSide, const Sources& newSide, const DiffOptions& options,
                 const ExpandHooks& hooks, DiffResult& result, std::string& error) {
    result = DiffResult{};
    Versions v;
    v.result = &result;
    bool anyBlob = false;
    // Submodules are gathered from both sides' walks, the caller's report
    // (if any) getting them too.
    WalkReport ownReport;
    ExpandHooks sideHooks = hooks;
    if (sideHooks.walked == nullptr) sideHooks.walked = &ownReport;
    const std::size_t submodulesBefore = sideHooks.walked->submodules.size();
    for (int side = 0; side < 2; ++side) {
        const Sources& sources = side == 0 ? oldSide : newSide;
        std::vector<std::string>& paths = side == 0 ? result.oldPaths : result.newPaths;
        const SourceSink take = [&](SourceFile&& file) {
            paths.push_back(std::move(file.path));
            anyBlob = anyBlob || !file.blob.empty();
            v.blobs[side].push_back(std::move(file.blob));
        };
        if (!expandSources(sources, take, sideHooks, error)) return false;
        const Source* first = sources.items.empty() ? nullptr : &sources.items.front();
        const bool revision = first != nullptr && first->kind == Source::Kind::revision;
        if (revision && result.folder.empty()) {
            const std::size_t colon = first->text.find(':');
            if (colon != std::string::npos && colon > 0)
                result.folder = first->text.substr(colon + 1);
        }
        (side == 0 ? result.oldRoot : result.newRoot) = first != nullptr ? first->text : "";
        (side == 0 ? result.oldRelative : result.newRelative) = revision;
        DiffVersion& version = side == 0 ? result.oldVersion : result.newVersion;
        version.name = first == nullptr ? "" : first->name.empty() ? first->text : first->name;
        if (revision) describeRevision(*first, version);
        if (revision && v.repository.empty())
            v.repository = first->repository.empty() ? std::string(".") : first->repository;
    }
    const std::vector<std::string>& met = sideHooks.walked->submodules;
    result.submodules.assign(met.begin() + static_cast<std::ptrdiff_t>(submodulesBefore),
                             met.end());
    std::sort(result.submodules.begin(), result.submodules.end());
    result.submodules.erase(std::unique(result.submodules.begin(), result.submodules.end()),
                            result.submodules.end());
    // Files on disk only: no blob ids to look at per row.
    if (!anyBlob) {
        v.blobs[0].clear();
        v.blobs[1].clear();
    }
    result.rows =
        pairPaths(result.oldKeyRoot(), result.oldPaths, result.newKeyRoot(), result.newPaths);
    if (hooks.stop != nullptr && hooks.stop->load()) {
        result.stopped = true;
        result.rows.clear();
        return true;
    }
    if (result.oldPaths.empty() && result.newPaths.empty())
        result.nothing = whyNothingListed({oldSide, newSide}, hooks.stop);
    // Both sides are listed with one choice (diffSidesOf); the old one's is
    // stated.
    result.facts = reportFactsOf(oldSide, options.renames);
    compareRows(result, v, options);
    return true;
}

bool diffSidesOf(const std::string& oldText, const std::string& newText,
                 const std::string& repository, const Sources& choice, Sources& oldSide,
                 Sources& newSide, std::string& error) {
    std::string oldRoot = oldText, newRoot = newText;
    // A repository named by a folder below the top of its work tree limits
    // two revisions to that folder.
    std::string limit;
    if (!repository.empty()) {
        std::string top;
        if (!platform::workTreeOf(repository, top, error)) return false;
        if (!top.empty() && !platform::workTreePrefix(repository, limit, error)) return false;
        // The repository's own folder holds no revision's files.
        if (limit == ".git" || limit.starts_with(".git/")) limit.clear();
        for (std::string* side : {&oldRoot, &newRoot})
            if (*side == "." && !top.empty()) *side = limit.empty() ? top : repository;
    }
    const bool oldIsFolder = platform::isFolder(oldRoot.c_str());
    const bool newIsFolder = platform::isFolder(newRoot.c_str());
    oldSide = choice;
    newSide = choice;
    oldSide.items = {Source::of(Source::Kind::folder, oldRoot)};
    newSide.items = {Source::of(Source::Kind::folder, newRoot)};
    if (oldIsFolder && newIsFolder) {
        if (platform::sameObject(oldRoot.c_str(), newRoot.c_str())) {
            error = "--diff needs two different folders; '" + oldRoot + "' and '" + newRoot +
                    "' are the same folder";
            return false;
        }
        return true;
    }
    const std::string folderSide = oldIsFolder          ? oldRoot
                                   : newIsFolder        ? newRoot
                                   : repository.empty() ? std::string(".")
                                                        : repository;
    // A missing libgit2 is said as such, not as a name that is no folder.
    if (!platform::GitRepository::available(error)) return false;
    platform::GitRepository repo;
    if (!repo.open(folderSide, error)) {
        error = oldIsFolder || newIsFolder
                    ? "--diff compares two folders, or a revision and a folder of its git "
                      "work tree; not a folder: '" +
                          (oldIsFolder ? newRoot : oldRoot) + "'"
                    : "--diff compares two folders, or two revisions inside a git "
                      "repository; not a folder: '" +
                          oldRoot + "', '" + newRoot + "'";
        return false;
    }
    std::string prefix = limit;
    if ((oldIsFolder || newIsFolder) && !platform::workTreePrefix(folderSide, prefix, error)) {
        error = "--diff compares a revision with a folder of its work tree: " + error;
        return false;
    }
    for (Sources* side : {&oldSide, &newSide}) {
        Source& source = side->items[0];
        if (platform::isFolder(source.text.c_str())) {
            std::string top, why;
            if (platform::workTreeOf(source.text, top, why)) side->folders.ownWorkTree = top;
            continue;
        }
        source.kind = Source::Kind::revision;
        source.repository = folderSide;
        if (!prefix.empty()) source.text += ":" + prefix;
        // Git tracks a link to a folder as a link: with tracked files only,
        // the folder side enters none, so the revision side enters none.
        if (side->folders.trackedOnly) side->folders.followLinks = false;
        side->folders.trackedOnly = false;
    }
    return true;
}

NothingListed whyNothingListed(const std::vector<Sources>& sides, const std::atomic<bool>* stop) {
    // Each look is a listing of its own, with exclusions that keep their own
    // record: the run's record of globs that matched nothing stays true.
    const auto count = [&](const std::function<void(Sources&)>& undo) {
        std::size_t files = 0;
        for (const Sources& side : sides) {
            Sources other = side;
            other.folders.excluded = side.folders.excluded.unrecorded();
            undo(other);
            ExpandHooks hooks;
            hooks.stop = stop;
            std::string error;
            // Files only: a mask of "*" also takes the folders' "." and "..".
            const SourceSink take = [&files](SourceFile&& file) {
                if (!file.blob.empty() || file.kind == PathKind::regularFile) ++files;
            };
            // A side that cannot be listed now says nothing about a choice.
            expandSources(other, take, hooks, error);
        }
        return files;
    };
    const auto subfolders = [](Sources& s) { s.folders.recursive = true; };
    const auto exclusions = [](Sources& s) { s.folders.excluded = Exclusions(); };
    const auto masks = [](Sources& s) {
        s.masks = "*";
        for (Source& item : s.items) item.masks.clear();
    };
    const bool recursive = std::all_of(sides.begin(), sides.end(),
                                       [](const Sources& s) { return s.folders.recursive; });
    const bool excluding = std::any_of(
        sides.begin(), sides.end(), [](const Sources& s) { return !s.folders.excluded.empty(); });
    using Choice = NothingListed::Choice;
    const std::pair<Choice, std::function<void(Sources&)>> undos[] = {
        {recursive ? Choice::none : Choice::subfolders, subfolders},
        {excluding ? Choice::exclusions : Choice::none, exclusions},
        {Choice::masks, masks},
        {recursive && !excluding ? Choice::none : Choice::together,
         [&](Sources& s) {
             subfolders(s);
             exclusions(s);
             masks(s);
         }},
    };
    for (const auto& [choice, undo] : undos) {
        if (choice == Choice::none) continue;  // nothing of it was chosen
        if (const std::size_t files = count(undo); files > 0) return {choice, files};
    }
    return {};
}

namespace {

// The two spellings of one instant in the committer's zone: git's
// ("2025-12-16 08:37:24 +0900") and ISO 8601's ("2025-12-16T08:37:24+09:00").
std::string commitDate(std::int64_t time, int offsetMinutes, bool iso) {
    using namespace std::chrono;
    const std::int64_t local = time + std::int64_t{offsetMinutes} * 60;
    const sys_seconds at{seconds{local}};
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss hms{at - day};
    const int zone = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char out[64];
    std::snprintf(out, sizeof out,
                  iso ? "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d"
                      : "%04d-%02u-%02u %02d:%02d:%02d %c%02d%02d",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                  offsetMinutes < 0 ? '-' : '+', zone / 60, zone % 60);
    return out;
}

}  // namespace

std::string commitDateText(std::int64_t time, int offsetMinutes) {
    return commitDate(time, offsetMinutes, false);
}

std::string commitIsoDateText(std::int64_t time, int offsetMinutes) {
    return commitDate(time, offsetMinutes, true);
}

}  // namespace kwelt
