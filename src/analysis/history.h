// Step counts through a repository's history: the first-parent chain of a
// revision, oldest first, cut into periods (each commit, day, week, month,
// or tagged commit) by the committer date in the local time zone. Each
// period's row holds the files and the five counts at the commit that ends
// it, and what was added, changed and deleted since the commit that ended
// the period before (the first period against the commit before the range,
// or the empty tree when the range starts at a root commit), by the rules of
// a diff between those two commits (diff.h: the same line matching, the
// same rename rule).
//
// Cost follows what changed, not the history's length times its size: each
// commit is compared with its first parent by walking only the subtrees whose
// ids differ, totals are kept running, each distinct blob is counted once
// (a table keyed by blob id, optionally kept on disk between runs), and each
// distinct pair of versions is compared once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/diff.h"
#include "analysis/sources.h"
#include "analysis/worker_pool.h"
#include "count/LineCounts.h"

namespace kwelt {

enum class HistoryPeriod { commit, day, week, month, tag };

// The stages of a run, each reporting its own progress (i of n): walking the
// chain (commits), counting versions of files, comparing each file's
// successive versions (groups of one file's versions).
enum class HistoryStage { walk, count, compare };

// "commit", "day", "week", "month", "tag", as --by takes them.
std::string_view historyPeriodName(HistoryPeriod period);
std::optional<HistoryPeriod> historyPeriodByName(std::string_view name);

struct HistoryOptions : PoolOptions {
    HistoryPeriod by = HistoryPeriod::month;
    bool renames = true;  // moved files paired as --diff pairs them
    // Commits dated before `since` or after `until` (seconds since 1970,
    // inclusive) are left out; the first row is still compared with the
    // commit before it.
    std::optional<std::int64_t> since, until;
    // A version bigger than this is never held whole: it is counted as it is
    // read, and compared with another version as --diff compares it
    // (DiffOptions::wholeFileSize): unless the two are the same blob, every
    // old line is deleted and every new one added. It pairs with no other
    // file as moved.
    std::uint64_t wholeFileSize = DiffOptions{}.wholeFileSize;
    // What the jobs comparing versions may hold at once, as for --diff
    // (DiffOptions::memoryBudget).
    std::uint64_t memoryBudget = DiffOptions{}.memoryBudget;
    // A folder for the counts kept between runs; empty: none kept.
    std::string cacheFolder;
    // What is being done ("reading the history"), for a progress line, as
    // each stage starts; the progress that follows counts that stage's units.
    std::function<void(HistoryStage stage, const std::string& what)> status;
};

struct HistoryRow {
    std::string label;        // "2024/03", "2024-W11", "2024/03/15", a short id, tag names
    std::string commit;       // the full id of the commit ending the period
    std::int64_t time = 0;    // its committer date, seconds since 1970
    std::size_t commits = 0;  // commits in the period
    std::int64_t files = 0;   // files counted at that commit
    LineCounts totals;        // their counts
    DiffCounts changes;       // added, changed, deleted (and same) since the previous row
};

// What a run did, for the benchmark and the cache's tests.
struct HistoryFigures {
    std::size_t commits = 0;          // walked, base included
    std::size_t distinctBlobs = 0;    // blobs whose counts the rows needed
    std::size_t blobsClassified = 0;  // of them, counted in this run (not from the cache)
    std::size_t pairsCompared = 0;    // pairs of versions compared line by line in this run
    std::size_t pairsFromCache = 0;
    std::size_t commitsFromCache = 0;  // commits whose changes the cache held
    bool cacheRead = false;            // a cache was found and taken
    bool cacheDamaged = false;         // one was found and ignored
    std::string cacheError;            // why it could not be written, if it could not
    // Wall-clock seconds of the stages: walking the chain (trees compared),
    // counting blobs, comparing pairs.
    double walkSeconds = 0, countSeconds = 0, compareSeconds = 0;
};

struct HistoryResult {
    std::string range;  // as given
    HistoryPeriod by = HistoryPeriod::month;
    std::vector<HistoryRow> rows;
    DiffCounts sums;              // of the rows' changes
    bool stopped = false;         // asked to stop: no rows
    bool merges = false;          // a merge commit on the chain (its first parent followed)
    bool renamesLimited = false;  // in some period only files of the same contents were paired
    // Versions that could not be read (counted as empty): "path (id)", and
    // the repository's reason naming the object (empty where `what` says it:
    // a link that leads to no file holds its reason instead of an id).
    struct Unreadable {
        std::string what;
        std::string why;
    };
    std::vector<Unreadable> unreadable;
    // Replacements git follows and the rows do not (they are the commits as
    // stored), each as "<where> holds <what>": "refs/replace/ holds
    // replacements (git replace)", "info/grafts holds grafts".
    std::vector<std::string> replacementsNotFollowed;
    // Set when no row holds a file (a stop aside): why, as whyNothingListed
    // finds it in the last commit's tree (no choice named without a row).
    std::optional<NothingListed> nothing;
    // The history is shallow (a clone with --depth): the oldest commit the
    // repository holds, whose parent it lacks (hex id), and its committer
    // date. The rows count from it: it is what the first row is compared
    // with. Empty when the range does not reach so far.
    std::string shallowEnd;
    std::int64_t shallowEndTime = 0;
    // Submodules of the last commit's tree that the selection would enter,
    // left out of every row (a submodule is a repository of its own).
    std::vector<std::string> submodules;
    // The choices the files were taken with, the rename setting and when
    // the history was made (runHistory).
    std::optional<ReportFacts> facts;
    HistoryFigures figures;
};

// The history of `range` ("REV", or "A..B": the commits of B's first-parent
// chain not reachable from A; an empty side is HEAD) in the repository
// around `repository`. `sources` gives the folders (Source::Kind::folder or
// target, each inside the work tree; none: the whole tree), the masks and
// the folder choice (subfolders, exclusions; hidden folders are not
// entered), each file taken as a count of its folder would take it. False
// with a reason (a usage error) when there is no repository, the revision is
// unknown, the range holds no commit, a folder is outside the work tree, or
// the history is shallow with nothing after its oldest commit; a shallow
// history is otherwise counted as far as it goes (HistoryResult::shallowEnd).
bool runHistory(const std::string& repository, const std::string& range, const Sources& sources,
                const HistoryOptions& options, HistoryResult& result, std::string& error);

// A date as --since and --until take it: "YYYY-MM-DD" (the day's start, or
// with `endOfDay` its last second), "YYYY-MM-DD HH:MM" or "YYYY-MM-DD
// HH:MM:SS", local time, from 1970 on. Nothing for anything else. A local
// time the clocks skip is moved past the skip as git moves it, and
// `skipped`, when given, says so (platform::fromLocalTime).
std::optional<std::int64_t> parseHistoryDate(std::string_view text, bool endOfDay,
                                             bool* skipped = nullptr);

// A date in ISO 8601, local time with the offset: "2024-03-15T12:34:56+09:00"
// (localIsoDateText; the table shows localDateText).
std::string historyIsoDate(std::int64_t time);

}  // namespace kwelt
