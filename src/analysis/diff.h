// Counting what changed between two versions of a set of files: added,
// changed, deleted and unchanged lines, each split by class.
//
// Files are read exactly as the counter reads them (CR dropped, 0x1A ends the
// data, reads of at most 1022 bytes, a NUL cuts a line's content) and their
// lines compared by that content, so a line whose bytes differ only where the
// counter does not look (a CR, a missing last LF, bytes behind a NUL or after
// 0x1A) is unchanged. Any file, a binary one too, is read that way.
//
// Between two versions of a file, the lines are matched by a shortest edit
// script (the fewest deleted plus added lines; see line_diff.h). Between two
// matched lines, d deleted and a added lines make a hunk: its first min(d, a)
// added lines are changed lines, paired in order with its first min(d, a)
// deleted lines; the rest are added or deleted lines. Unchanged, changed and
// added lines are counted in the class they have in the new version, deleted
// lines in the class they had in the old one. Thus, by class, unchanged +
// changed + added is the count of the new version, and in total lines
// unchanged + changed + deleted is the count of the old one.
//
// Files are paired by their path relative to their version's root. With
// renames followed (DiffOptions::renames), a file only in the old version and
// one only in the new version are then paired as one moved file when their
// contents are the same or similar (renames.h), and compared as two versions
// of one file; otherwise a moved file is one deleted file and one added file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/renames.h"
#include "analysis/report_facts.h"
#include "analysis/sources.h"
#include "analysis/worker_pool.h"
#include "count/LineCounts.h"
#include "count/line_classifier.h"
#include "platform/file_input.h"

namespace kwelt {

// Four counts of lines, each split by class as LineCounts are.
struct DiffCounts {
    LineCounts added;    // by new class
    LineCounts changed;  // by new class
    LineCounts deleted;  // by old class
    LineCounts same;     // unchanged lines, by new class

    DiffCounts& operator+=(const DiffCounts& o) {
        added += o.added;
        changed += o.changed;
        deleted += o.deleted;
        same += o.same;
        return *this;
    }
    friend bool operator==(const DiffCounts&, const DiffCounts&) = default;
};

// Compares two versions of one file's bytes (two files read into memory, two
// blobs of a repository).
DiffCounts diffBytes(std::string_view oldBytes, std::string_view newBytes);

// The contents part of a file's signature for the rename rule (renames.h);
// the path is the caller's. Gives the counts of its lines.
LineCounts signBytes(std::string_view bytes, LineClassifier& classifier, FileSignature& signature);

// In the order a table sorted by status shows them.
enum class DiffStatus {
    added,         // only in the new version
    changed,       // in both, with at least one added, changed or deleted line
    moved,         // renamed or moved, with the same lines
    movedChanged,  // renamed or moved, and changed
    deleted,       // only in the old version
    unchanged,     // in both, with the same lines
};

// One file of a comparison. Its paths are places in the two path lists (a
// table of tens of thousands of files holds each path once); DiffResult
// turns them into texts.
struct DiffRow {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t oldIndex = kNone;  // in the old path list; kNone for an added file
    std::size_t newIndex = kNone;  // in the new path list; kNone for a deleted file
    DiffStatus status = DiffStatus::unchanged;
    // Paired across two paths (a rename or a move), not by its path.
    bool moved = false;
    // A version was bigger than DiffOptions::wholeFileSize: the two were
    // compared as whole files, not line by line (see there).
    bool whole = false;
    DiffCounts counts;
    // Why a listed side gave no lines, or fewer than it holds (a read error
    // keeps the lines before it). A side that cannot be read is compared as an
    // empty file, as the counter counts it as zeros. The side a file is not
    // listed on keeps noName.
    platform::OpenStatus oldStatus = platform::OpenStatus::noName;
    platform::OpenStatus newStatus = platform::OpenStatus::noName;
    // Compared line by line: the old version's lines by the class they have
    // there (counts holds its unchanged and changed lines by their new class
    // only). Otherwise the old version is its deleted and unchanged lines.
    std::optional<LineCounts> oldClasses;

    bool inOld() const { return oldIndex != kNone; }
    bool inNew() const { return newIndex != kNone; }
    // A listed side that could not be read to its end.
    bool unreadable() const {
        return (inOld() && oldStatus != platform::OpenStatus::ok) ||
               (inNew() && newStatus != platform::OpenStatus::ok);
    }
    // The old and the new version's lines by the class each has in its version.
    LineCounts oldCounts() const {
        if (oldClasses) return *oldClasses;
        LineCounts c = counts.deleted;
        c += counts.same;
        return c;
    }
    LineCounts newCounts() const {
        LineCounts c = counts.same;
        c += counts.changed;
        c += counts.added;
        return c;
    }
};

// What one side of a comparison was: a folder as named, or a revision with
// the commit it names (a report says which versions it compares).
struct DiffVersion {
    std::string name;       // the folder or the revision as given
    std::string commit;     // a revision's full commit id; empty otherwise
    std::int64_t time = 0;  // the commit's committer date (seconds, UTC)
    int offsetMinutes = 0;  // and its time zone
    // A revision that takes its reference's log entry of a date the log does
    // not go back to ("master@{2025-10-01}" in a fresh clone): it names the
    // log's oldest entry, as in git. Git's warning then, "log for 'master'
    // only goes back to 2025-11-03 10:15:00 +0100"; empty otherwise.
    std::string logNote;
};

// A commit's date as "2026-12-01 10:22:33 +0900", in the committer's zone.
std::string commitDateText(std::int64_t time, int offsetMinutes);
// The same as ISO 8601 with the offset, "2026-12-01T10:22:33+09:00", as every
// JSON output writes dates.
std::string commitIsoDateText(std::int64_t time, int offsetMinutes);

// Which choice most likely left sources without any file: the first of
// subfolders (off), exclusions and the mask list that, undone alone, lets
// the same sources list some file, or else all of them undone together; and
// how many files that lists. For the words a comparison or a history gives
// when it found nothing: an empty folder is said as such, a choice is named
// with what it left out.
struct NothingListed {
    enum class Choice { none, subfolders, exclusions, masks, together };
    Choice choice = Choice::none;
    std::size_t files = 0;  // listed with that choice undone
};
struct DiffResult {
    std::string oldRoot, newRoot;
    DiffVersion oldVersion, newVersion;
    std::vector<std::string> oldPaths, newPaths;  // the lists as given, moved in
    // A side listed relative to its root already (a revision's tree): its
    // paths are the keys as they stand, whatever the root's text.
    bool oldRelative = false, newRelative = false;
    // The comparison was stopped: the rows are those compared until then (a
    // prefix of the rows), and the sums are theirs.
    bool stopped = false;
    // Renames were followed, but among too many files for similar contents:
    // only files of the same contents were paired.
    bool renamesLimited = false;
    // Files in both versions and added files in the order of the new path
    // list, then deleted files in the order of the old one.
    std::vector<DiffRow> rows;
    DiffCounts sums;
    // The lines of the old and the new version by the class each has in its
    // version (the rows' oldCounts() and newCounts()): a step report's old
    // total, new total and growth.
    LineCounts oldTotals, newTotals;
    // The choices the versions were listed with, the rename setting and when
    // the comparison was made; set by diffSources (a comparison of two lists
    // has no choices to state).
    std::optional<ReportFacts> facts;
    // Why a side of a row could not be read, where its status says too
    // little (a revision's object the repository refuses, naming it): the
    // row's place in `rows` to the reasons.
    std::map<std::size_t, std::string> readErrors;
    // The most bytes the jobs held at once by the memory budget's count
    // (DiffOptions::memoryBudget).
    std::uint64_t mostHeld = 0;
    // How many times a revision's blob was read from the repository, whole or
    // in pieces.
    std::uint64_t blobsRead = 0;
    // Set when neither version listed a file (a stop aside): why, for the
    // words every front end gives then.
    std::optional<NothingListed> nothing;
    // Both sides are the same folder of two revisions' trees ("src/lib",
    // from "REV:src/lib"): the rows are that folder's files, paths below it.
    // Empty: each side is its whole tree or a folder on disk.
    std::string folder;
    // Submodules met on either side, left out of both (a submodule is a
    // repository of its own; its files are no files of this one): paths
    // below the versions' roots, each once, sorted.
    std::vector<std::string> submodules;

    // The path relative to its version's root, the key the files were paired by
    // (a moved file's new path).
    std::string_view path(const DiffRow& row) const;
    // Its old path relative to the old root (empty for an added file).
    std::string_view oldRelativePath(const DiffRow& row) const;
    // As a table shows the file: its path, or for a moved file "old → new".
    std::string label(const DiffRow& row) const;
    // As listed; empty on the side the file is not listed on.
    std::string_view oldKeyRoot() const { return oldRelative ? std::string_view() : oldRoot; }
    std::string_view newKeyRoot() const { return newRelative ? std::string_view() : newRoot; }
    std::string_view oldPath(const DiffRow& row) const {
        return row.inOld() ? std::string_view(oldPaths[row.oldIndex]) : std::string_view();
    }
    std::string_view newPath(const DiffRow& row) const {
        return row.inNew() ? std::string_view(newPaths[row.newIndex]) : std::string_view();
    }
};

// Jobs, progress, stop and thread starting, as for every job on the pool.
struct DiffOptions : PoolOptions {
    bool renames = false;  // pair moved files (see above); false: by path alone
    // A version bigger than this many bytes (git's core.bigFileThreshold,
    // 512 MiB) is never held whole nor compared line by line: both versions
    // are counted as they are read, and unless they are the same bytes every
    // old line counts as deleted and every new one as added
    // (DiffRow::whole). Compared line by line, it would need ten times its
    // size in memory.
    std::uint64_t wholeFileSize = std::uint64_t{512} << 20;
    // What the jobs together may hold at once for the versions they compare
    // and their lines, as estimated before each row reads them: rows wait
    // for room, so many jobs over large files hold about what one job does.
    // A pair estimated above it goes alone.
    std::uint64_t memoryBudget = std::uint64_t{256} << 20;
};

// A listed path's key for pairing: the part behind "root/" (the way folder
// expansion builds paths, also for the root "/": "//a.c" gives "a.c"), or
// the whole path when it does not start with "root/" (so an empty root keeps
// paths that are relative already, such as those of a repository's tree).
std::string_view relativePath(std::string_view root, std::string_view path);

// The rows of a comparison, places only (no counts yet), in the order of
// DiffResult: the two lists paired by relative path. A relative path listed
// twice on one side is taken at its first place; an empty path names no file
// and is passed over.
std::vector<DiffRow> pairPaths(std::string_view oldRoot, const std::vector<std::string>& oldPaths,
                               std::string_view newRoot, const std::vector<std::string>& newPaths);

// A row's status from where its file is listed and what its lines did.
DiffStatus statusOf(const DiffRow& row);

// Pairs the two lists (pairPaths) and compares every file.
DiffResult diffPathLists(std::string oldRoot, std::vector<std::string> oldPaths,
                         std::string newRoot, std::vector<std::string> newPaths,
                         const DiffOptions& options = {});

// Two versions described as sources, each one item: a folder (Source::Kind::
// folder or target) or a git revision (Source::Kind::revision, its files read
// from the repository's objects). Each side is expanded by expandSources, so
// masks, subfolders, exclusions and the tracked-files choice select the same
// files as a count of it would, and the two lists are compared on the pool.
// A side's root is the folder or the revision as given. False with a reason
// in `error` when a side cannot be listed (a revision git does not know, a
// repository that cannot be read).
bool diffSources(const Sources& oldSide, const Sources& newSide, const DiffOptions& options,
                 const ExpandHooks& hooks, DiffResult& result, std::string& error);

// The two sides of a comparison as a user names them: each a folder, or a
// revision of the git repository around `repository` (the folder side, or
// the current folder when empty and both are revisions). Beside a folder, a
// revision's tree is taken at that folder's place in the work tree, so both
// sides hold the same part of the project; "." on either side with a
// repository given is that folder. Two revisions with a repository that is
// a folder below the top of its work tree are both taken at that folder's
// place ("REV:src"), as `git diff A B -- src` limits them. `choice` (masks,
// subfolders, exclusions, tracked files) applies to both; a revision's tree
// is what it tracks, and beside a revision a folder on disk leaves out the
// folders holding ".git" (submodules), as the revision's tree holds none of
// their files. False with a reason in `error` (a usage error) when the names do
// not make two versions.
bool diffSidesOf(const std::string& oldText, const std::string& newText,
                 const std::string& repository, const Sources& choice, Sources& oldSide,
                 Sources& newSide, std::string& error);

// Which choice most likely left `sides` without any file (see NothingListed).
NothingListed whyNothingListed(const std::vector<Sources>& sides,
                               const std::atomic<bool>* stop = nullptr);

}  // namespace kwelt
