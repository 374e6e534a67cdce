#include "analysis/history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "analysis/CollectFiles.h"
#include "analysis/folder_rules.h"
#include "analysis/history_cache.h"
#include "analysis/memory_budget.h"
#include "analysis/pair_comparison.h"
#include "analysis/renames.h"
#include "count/line_classifier.h"
#include "platform/file_input.h"
#include "platform/git_history.h"
#include "platform/git_refs.h"
#include "platform/git_tree.h"
#include "platform/large_blocks.h"
#include "platform/local_time.h"
#include "platform/work_tree.h"

namespace kwelt {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
const std::string kNoId;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int yearOfDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The period a commit falls in, as a number that differs between periods,
// and the period's label.
struct PeriodKey {
    std::int64_t key;
    std::string label;
};

PeriodKey periodOf(HistoryPeriod by, std::int64_t time, std::size_t index,
                   const std::string& commitId, const std::vector<std::string>* tags) {
    const platform::LocalTime t = platform::localTime(time);
    const std::int64_t days = daysFromCivil(t.year, t.month, t.day);
    switch (by) {
        case HistoryPeriod::commit:
            return {static_cast<std::int64_t>(index), platform::hexId(commitId).substr(0, 10)};
        case HistoryPeriod::day:
            return {days,
                    std::to_string(t.year) + "/" + twoDigits(t.month) + "/" + twoDigits(t.day)};
        case HistoryPeriod::week: {
            // ISO 8601 weeks: Monday first, numbered by the year of their Thursday.
            const std::int64_t mondayBased = ((days + 3) % 7 + 7) % 7;
            const std::int64_t thursday = days - mondayBased + 3;
            const int year = yearOfDays(thursday);
            const std::int64_t week = (thursday - daysFromCivil(year, 1, 1)) / 7 + 1;
            return {thursday, std::to_string(year) + "-W" + twoDigits(static_cast<int>(week))};
        }
        case HistoryPeriod::month:
            return {static_cast<std::int64_t>(t.year) * 12 + t.month,
                    std::to_string(t.year) + "/" + twoDigits(t.month)};
        case HistoryPeriod::tag: {
            std::string label;
            if (tags != nullptr)
                for (const std::string& name : *tags) label += (label.empty() ? "" : ", ") + name;
            return {static_cast<std::int64_t>(index), label};
        }
    }
    return {0, {}};
}

// Which folder target, if any, takes a path of the repository: the first
// whose expansion would give it, by the rules a count of that folder
// follows (its own masks or the run's, subfolders, exclusions). Decided once
// per path.
class Selection {
public:
    Selection(std::vector<std::string> prefixes, const Sources& sources)
        : prefixes_(std::move(prefixes)), rules_(sources), items_(sources.items) {
        // No folder given: the whole tree, as one folder with the run's masks.
        if (items_.empty()) items_.push_back(Source::of(Source::Kind::folder, {}));
    }

    // The target's index, or -1.
    int targetOf(const std::string& path) {
        const auto found = decided_.find(path);
        if (found != decided_.end()) return found->second;
        int target = -1;
        for (std::size_t t = 0; t < prefixes_.size() && target < 0; ++t) {
            const std::string rel = relativeTo(t, path);
            if (!rel.empty() && rules_.takes(items_[t], rel)) target = static_cast<int>(t);
        }
        decided_.emplace(path, target);
        return target;
    }

    // Whether the folder `path` is a target's folder or on the way to one.
    bool leadsToTarget(std::string_view path) const {
        for (const std::string& prefix : prefixes_)
            if (prefix == path ||
                (prefix.size() > path.size() && prefix.compare(0, path.size(), path) == 0 &&
                 prefix[path.size()] == '/'))
                return true;
        return false;
    }

    // Whether a target's walk enters the folder `name` at `path`, as a
    // count of that target would enter it.
    bool entersAsFolder(std::string_view name, const std::string& path) const {
        if (!rules_.choice().recursive) return false;
        for (std::size_t t = 0; t < prefixes_.size(); ++t) {
            const std::string rel = relativeTo(t, path);
            if (!rel.empty() && entersFolder(name, rel, &rules_.choice().excluded)) return true;
        }
        return false;
    }

    // The path below target t's folder; empty when it is not below it.
    std::string relativeTo(std::size_t t, const std::string& path) const {
        const std::string& prefix = prefixes_[t];
        if (prefix.empty()) return path;
        if (path.size() > prefix.size() + 1 && path.compare(0, prefix.size(), prefix) == 0 &&
            path[prefix.size()] == '/')
            return path.substr(prefix.size() + 1);
        return {};
    }

    // Target t's files (paths below its folder) in the order its walk gives them.
    std::vector<std::size_t> order(std::size_t t, const std::vector<std::string>& relative) const {
        return rules_.order(items_[t], relative);
    }

private:
    std::vector<std::string> prefixes_;
    FolderRules rules_;
    std::vector<Source> items_;
    std::unordered_map<std::string, int> decided_;
};

// One file whose version differs between the start and the end of a period.
struct Change {
    std::string path;
    int target = 0;
    std::size_t oldBlob = kNone;  // index into the blob table; kNone: absent
    std::size_t newBlob = kNone;
};

struct Period {
    std::size_t endCommit = 0;  // index into the chain
    std::size_t commits = 0;
    std::string label;
    std::vector<Change> changes;
    // Moved files: (index of a gone change, index of an added change).
    std::vector<std::pair<std::size_t, std::size_t>> moves;
    std::string renameKey;  // the cache's key of its pairing question
    bool limited = false;
};

struct Blob {
    std::string id;
    LineCounts counts;
    bool counted = false;
    bool unreadable = false;  // its reason in HistoryRun::reasons_
    bool wantSignature = false;
    FileSignature signature;  // contents only; names are the period's
};

// A worker's reader and comparer, kept from version to version.
struct BlobWorker {
    PairComparer pairs;
    PairOutcome outcome;
};

// A blob as the version reader takes it (its path names it only in messages).
Version blobVersion(const std::string& id) {
    static const std::string kNoPath;
    return Version{&kNoPath, &id};
}

std::uint64_t mix(std::uint64_t h, std::string_view bytes) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    h ^= 0xff;  // ends the field, so that "ab","c" and "a","bc" differ
    return h * 1099511628211ULL;
}

class HistoryRun {
public:
    // `distrustCache`: the cache file is taken as damaged, not read, and replaced.
    HistoryRun(const Sources& sources, const HistoryOptions& options, HistoryResult& result,
               bool distrustCache = false)
        : sources_(sources), options_(options), result_(result), distrustCache_(distrustCache) {}

    // The run failed because counts read from the cache added up past a
    // count's range, as the repository's own counts never do.
    bool cacheOverflowed() const { return cacheOverflowed_; }

    bool run(const std::string& repository, const std::string& range, std::string& error) {
        if (!history_.open(repository, error)) return false;
        repository_ = history_.gitFolder();
        std::vector<std::string> prefixes;
        if (!folderPrefixes(prefixes, error)) return false;
        selection_ = std::make_unique<Selection>(std::move(prefixes), sources_);

        std::string tip = range, hide;
        if (const std::size_t dots = range.find(".."); dots != std::string::npos) {
            hide = range.substr(0, dots);
            tip = range.substr(dots + 2);
            if (hide.empty()) hide = "HEAD";
        }
        if (tip.empty()) tip = "HEAD";
        status(HistoryStage::walk, "reading the history of " + tip);
        platform::FirstParentChain chain;
        const std::int64_t notBefore = options_.since.value_or(INT64_MIN);
        if (!history_.firstParentChain(
                tip, hide, notBefore, [this] { return stopped(); }, chain, error))
            return false;
        if (chain.stopped) return true;
        if (!chain.shallowEnd.empty()) {
            // A shallow clone's oldest commit lacks its parent, so its own
            // changes are unknown: it is the base the first row is compared
            // with, as the commit before a range is.
            result_.shallowEnd = chain.shallowEnd;
            result_.shallowEndTime = chain.commits.front().time;
            chain.base = std::move(chain.commits.front());
            chain.commits.erase(chain.commits.begin());
            if (chain.commits.empty()) {
                error = "the history is shallow: it holds only commit " + chain.shallowEnd +
                        ", whose parent is not in the repository, so nothing changed since "
                        "can be counted (git fetch --deepen or --unshallow fetches more)";
                return false;
            }
        }
        // Commits dated after --until leave the chain's newest end.
        if (options_.until)
            while (!chain.commits.empty() && chain.commits.back().time > *options_.until)
                chain.commits.pop_back();
        if (chain.commits.empty()) {
            error = "no commit in '" + range + "'" +
                    (options_.since || options_.until ? " between the dates given" : "");
            return false;
        }
        if (options_.by == HistoryPeriod::tag && !history_.tagsByCommit(tags_, error)) return false;
        for (const auto& c : chain.commits) result_.merges = result_.merges || c.merge;
        result_.replacementsNotFollowed = history_.replacementsNotFollowed();
        result_.figures.commits = chain.commits.size() + (chain.base.id.empty() ? 0 : 1);

        openCache();
        using Clock = std::chrono::steady_clock;
        auto since = [](Clock::time_point t) {
            return std::chrono::duration<double>(Clock::now() - t).count();
        };
        auto start = Clock::now();
        if (!walk(chain, error)) return false;
        // The newest tree's submodules: their files are in no row.
        if (!history_.submodules(
                chain.commits.back().tree,
                [this](std::string_view name, std::string_view path) {
                    const std::string at(path);
                    return selection_->leadsToTarget(at) || selection_->entersAsFolder(name, at);
                },
                result_.submodules, error))
            return false;
        result_.figures.walkSeconds = since(start);
        if (stopped()) return true;
        if (options_.by == HistoryPeriod::tag && periods_.empty()) {
            error = "no tagged commit in '" + range + "'";
            return false;
        }
        start = Clock::now();
        if (!countBlobs() || !pairMoves()) return true;
        result_.figures.countSeconds = since(start);
        start = Clock::now();
        if (!comparePairs()) return true;
        result_.figures.compareSeconds = since(start);
        start = Clock::now();
        if (!countTheRest()) return true;
        result_.figures.countSeconds += since(start);
        keepCounts();
        if (!buildRows(chain)) {
            cacheOverflowed_ = result_.figures.cacheRead;
            error = "the line counts add up to more than a count can hold";
            return false;
        }
        saveCache();
        return true;
    }

private:
    void status(HistoryStage stage, const std::string& what) const {
        if (options_.status) options_.status(stage, what);
    }
    bool stopped() {
        if (options_.stopAsked()) result_.stopped = true;
        return result_.stopped;
    }

    // Each folder target as a path from the work tree's top ("" for the top).
    bool folderPrefixes(std::vector<std::string>& prefixes, std::string& error) {
        if (sources_.items.empty()) {
            prefixes.push_back({});
            return true;
        }
        const std::string top = history_.workTree();
        for (const Source& s : sources_.items) {
            std::string prefix, itsTop;
            if (!platform::isFolder(s.text.c_str()) ||
                !platform::workTreeOf(s.text, itsTop, error) || itsTop != top ||
                !platform::workTreePrefix(s.text, prefix, error)) {
                error = "--history takes folders of the work tree of " +
                        (top.empty() ? history_.gitFolder() : top) + "; not one: '" + s.text + "'";
                return false;
            }
            while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
            prefixes.push_back(prefix);
        }
        return true;
    }

    std::size_t blobOf(const std::string& id) {
        const auto [it, added] = blobAt_.try_emplace(id, blobs_.size());
        if (added) {
            Blob b;
            b.id = id;
            blobs_.push_back(std::move(b));
        }
        return it->second;
    }

    void openCache() {
        if (options_.cacheFolder.empty()) return;
        cachePath_ = historyCachePath(options_.cacheFolder, repository_);
        bool damaged = distrustCache_;
        if (!distrustCache_)
            result_.figures.cacheRead = loadHistoryCache(cachePath_, repository_, cache_, damaged);
        result_.figures.cacheDamaged = damaged;
        // A damaged file is replaced by this run's.
        if (damaged) cache_.changed = true;
    }

    void saveCache() {
        if (cachePath_.empty() || !cache_.changed) return;
        std::string error;
        if (!saveHistoryCache(cachePath_, cache_, error)) result_.figures.cacheError = error;
    }

    // A commit's changes against its first parent: from the cache, or by
    // comparing the trees (every file; the selection is applied after, so
    // that one cache serves every selection).
    const std::vector<platform::TreeChange>* changesOf(const platform::HistoryCommit& commit,
                                                       const std::string& parentTree,
                                                       std::string& error) {
        if (!cachePath_.empty()) {
            const auto found = cache_.commits.find(commit.id);
            if (found != cache_.commits.end()) {
                ++result_.figures.commitsFromCache;
                return &found->second;
            }
        }
        scratch_.clear();
        if (!history_.compareTrees(parentTree, commit.tree, scratch_, error)) return nullptr;
        if (cachePath_.empty()) return &scratch_;
        cache_.changed = true;
        return &(cache_.commits[commit.id] = std::move(scratch_));
    }

    // A file reached through a link at the last period's end: its id, or
    // empty.
    const std::string& linkedId(const std::string& path) const {
        const auto found = linked_.find(path);
        return found == linked_.end() ? kNoId : found->second;
    }

    // The selected files that the links of the tree `tree` lead to, as the
    // walk of its checkout reaches them (GitRepository::Links): a link to a
    // file is that file at the link's path, a link to a folder its files
    // below the link's path, a link to nothing a file that cannot be read.
    bool linkedFiles(const std::string& tree, std::unordered_map<std::string, std::string>& files,
                     std::string& error) {
        if (!linkReader_) {
            linkReader_ = std::make_unique<platform::GitRepository>();
            if (!linkReader_->open(repository_, error)) {
                linkReader_.reset();
                return false;
            }
        }
        std::vector<std::string> only;
        only.reserve(links_.size());
        for (const auto& [path, id] : links_) only.push_back(path);
        platform::GitRepository::Links links;
        links.enterFolders = sources_.folders.followLinks && !sources_.folders.trackedOnly;
        links.mostVisits = kMaxFolderVisits;
        links.only = &only;
        // Folders the walk of a target would not enter are left out by the
        // selection below; the way to the targets stays open.
        const platform::GitRepository::Enter enter = [this](std::string_view name,
                                                            std::string_view relative) {
            return entersFolder(name, relative, nullptr) || selection_->leadsToTarget(relative);
        };
        std::vector<platform::GitRepository::File> listed;
        if (!linkReader_->listFiles(platform::hexId(tree), enter, links, listed, error))
            return false;
        for (auto& f : listed)
            if (selection_->targetOf(f.path) >= 0)
                files.emplace(std::move(f.path), std::move(f.id));
        return true;
    }

    bool walk(const platform::FirstParentChain& chain, std::string& error) {
        // Selected files by raw blob id; a blob gets a place in the table
        // (and is counted) only when a row needs it, not for every version
        // a period went through.
        std::unordered_map<std::string, std::string> current;
        if (!chain.base.id.empty()) {
            std::vector<platform::TreeChange> files;
            if (!history_.compareTrees({}, chain.base.tree, files, error)) return false;
            for (auto& f : files) {
                if (f.newLink) {
                    links_.emplace(std::move(f.path), std::move(f.newId));
                    continue;
                }
                if (selection_->targetOf(f.path) < 0) continue;
                baseFiles_.emplace_back(blobOf(f.newId), f.path);
                current.emplace(std::move(f.path), std::move(f.newId));
            }
            if (!links_.empty() && !linkedFiles(chain.base.tree, linked_, error)) return false;
            for (const auto& [path, id] : linked_) baseFiles_.emplace_back(blobOf(id), path);
        }
        std::string parentTree = chain.base.tree;
        std::unordered_map<std::string, std::string> periodStart;  // "" : absent
        std::unordered_map<std::string, int> targets;
        std::size_t periodCommits = 0;
        bool periodChanged = false;
        const std::size_t n = chain.commits.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (options_.progress) options_.progress(k, n);
            if (stopped()) return true;
            const platform::HistoryCommit& c = chain.commits[k];
            const std::vector<platform::TreeChange>* changes = changesOf(c, parentTree, error);
            if (changes == nullptr) return false;
            periodChanged = periodChanged || !changes->empty();
            for (const platform::TreeChange& change : *changes) {
                // A link is kept with the links (every one: a folder link of
                // any name may lead to selected files); what it leads to is
                // listed at the period's end.
                if (change.oldLink) links_.erase(change.path);
                if (change.newLink) links_[change.path] = change.newId;
                const std::string& oldId = change.oldLink ? kNoId : change.oldId;
                const std::string& newId = change.newLink ? kNoId : change.newId;
                if (oldId.empty() && newId.empty()) continue;
                const int target = selection_->targetOf(change.path);
                if (target < 0) continue;
                const auto now = current.find(change.path);
                periodStart.try_emplace(change.path,
                                        now == current.end() ? linkedId(change.path) : now->second);
                targets.try_emplace(change.path, target);
                if (newId.empty()) {
                    if (now != current.end()) current.erase(now);
                } else if (now != current.end()) {
                    now->second = newId;
                } else {
                    current.emplace(change.path, newId);
                }
            }
            parentTree = c.tree;
            ++periodCommits;
            const auto tagsHere = tags_.find(c.id);
            const std::vector<std::string>* tags =
                tagsHere == tags_.end() ? nullptr : &tagsHere->second;
            bool ends;
            if (options_.by == HistoryPeriod::tag) {
                ends = tags != nullptr;
            } else {
                ends = k + 1 == n || periodOf(options_.by, c.time, k, c.id, nullptr).key !=
                                         periodOf(options_.by, chain.commits[k + 1].time, k + 1,
                                                  chain.commits[k + 1].id, nullptr)
                                             .key;
            }
            if (!ends) continue;
            // What the links lead to at the period's end, against its start.
            if (periodChanged && (!links_.empty() || !linked_.empty())) {
                std::unordered_map<std::string, std::string> linked;
                if (!links_.empty() && !linkedFiles(c.tree, linked, error)) return false;
                for (const auto& [path, id] : linked_) {
                    const auto now = linked.find(path);
                    if (now != linked.end() && now->second == id) continue;
                    periodStart.try_emplace(path, id);
                    targets.try_emplace(path, selection_->targetOf(path));
                }
                for (const auto& [path, id] : linked) {
                    if (linked_.count(path) != 0) continue;
                    periodStart.try_emplace(path, std::string());
                    targets.try_emplace(path, selection_->targetOf(path));
                }
                linked_ = std::move(linked);
            }
            periodChanged = false;
            Period p;
            p.endCommit = k;
            p.commits = periodCommits;
            p.label = periodOf(options_.by, c.time, k, c.id, tags).label;
            for (const auto& [path, start] : periodStart) {
                const auto now = current.find(path);
                const std::string& end = now == current.end() ? linkedId(path) : now->second;
                if (start == end) continue;
                Change change;
                change.path = path;
                change.target = targets[path];
                change.oldBlob = start.empty() ? kNone : blobOf(start);
                change.newBlob = end.empty() ? kNone : blobOf(end);
                p.changes.push_back(std::move(change));
            }
            inExpansionOrder(p.changes);
            periods_.push_back(std::move(p));
            periodStart.clear();
            targets.clear();
            periodCommits = 0;
        }
        return true;
    }

    // Changes in the order a diff of the two commits lists them: target by
    // target, each in its expansion's order.
    void inExpansionOrder(std::vector<Change>& changes) const {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& a, const Change& b) { return a.target < b.target; });
        std::vector<Change> ordered;
        ordered.reserve(changes.size());
        for (std::size_t first = 0; first < changes.size();) {
            std::size_t end = first;
            while (end < changes.size() && changes[end].target == changes[first].target) ++end;
            std::vector<std::string> rel;
            for (std::size_t i = first; i < end; ++i)
                rel.push_back(selection_->relativeTo(static_cast<std::size_t>(changes[i].target),
                                                     changes[i].path));
            std::vector<char> taken(end - first, 0);
            const auto target = static_cast<std::size_t>(changes[first].target);
            for (std::size_t i : selection_->order(target, rel)) {
                if (taken[i]) continue;  // a second mask matching it
                taken[i] = 1;
                ordered.push_back(std::move(changes[first + i]));
            }
            // Whatever the order leaves out (nothing, as each was selected) stays last.
            for (std::size_t i = 0; i < taken.size(); ++i)
                if (!taken[i]) ordered.push_back(std::move(changes[first + i]));
            first = end;
        }
        changes = std::move(ordered);
    }

    // The moved-file question of a period, as the cache keys it. The rule's
    // edition goes in first: answers kept under an earlier rule (empty files
    // never paired; lines in common instead of git's bytes) are asked again.
    // Paths, not names: the pairing takes files in path order.
    std::string renameKey(const Period& p) const {
        std::uint64_t a = 1469598103934665603ULL, b = 0x9e3779b97f4a7c15ULL;
        a = mix(a, "rule 3");
        b = mix(b, "rule 3");
        for (int side = 0; side < 2; ++side) {
            a = mix(a, side == 0 ? "gone" : "added");
            b = mix(b, side == 0 ? "gone" : "added");
            for (const Change& c : p.changes) {
                const std::size_t blob = side == 0 ? c.oldBlob : c.newBlob;
                const std::size_t other = side == 0 ? c.newBlob : c.oldBlob;
                if (blob == kNone || other != kNone) continue;
                a = mix(mix(a, c.path), blobs_[blob].id);
                b = mix(mix(b, blobs_[blob].id), c.path);
            }
        }
        std::string key(16, '\0');
        for (int i = 0; i < 8; ++i) {
            key[static_cast<std::size_t>(i)] = static_cast<char>((a >> (8 * i)) & 0xff);
            key[static_cast<std::size_t>(8 + i)] = static_cast<char>((b >> (8 * i)) & 0xff);
        }
        return key;
    }

    static bool hasMoves(const Period& p) {
        bool gone = false, added = false;
        for (const Change& c : p.changes) {
            gone = gone || (c.oldBlob != kNone && c.newBlob == kNone);
            added = added || (c.oldBlob == kNone && c.newBlob != kNone);
        }
        return gone && added;
    }

    // Counts every blob the rows need once (the cache's first), with the
    // signature of those a moved-file question needs.
    bool countBlobs() {
        for (Blob& b : blobs_) {
            const auto found = cache_.blobs.find(b.id);
            if (found != cache_.blobs.end()) {
                b.counts = found->second;
                b.counted = true;
            }
        }
        if (options_.renames) {
            for (Period& p : periods_) {
                if (!hasMoves(p)) continue;
                p.renameKey = renameKey(p);
                if (!cachePath_.empty() && cache_.renames.count(p.renameKey) != 0) continue;
                for (const Change& c : p.changes)
                    if ((c.oldBlob == kNone) != (c.newBlob == kNone))
                        blobs_[c.oldBlob != kNone ? c.oldBlob : c.newBlob].wantSignature = true;
            }
        }
        std::vector<std::size_t> work;
        for (std::size_t i = 0; i < blobs_.size(); ++i)
            if (blobs_[i].wantSignature) work.push_back(i);
        result_.figures.distinctBlobs = blobs_.size();
        return countEach(work, "reading " + std::to_string(work.size()) + " moved files");
    }

    // Counts the blobs no comparison read.
    bool countTheRest() {
        std::vector<std::size_t> work;
        for (std::size_t i = 0; i < blobs_.size(); ++i)
            if (!blobs_[i].counted) work.push_back(i);
        return countEach(work, "counting " + std::to_string(work.size()) + " versions of files");
    }

    bool countEach(const std::vector<std::size_t>& work, const std::string& what) {
        status(HistoryStage::count, what);
        const std::size_t done =
            runRows<BlobWorker>(work.size(), options_, [&](std::size_t i, BlobWorker& w) {
                Blob& b = blobs_[work[i]];
                VersionReader& reader = w.pairs.reader();
                reader.from(repository_);
                const Version version = blobVersion(b.id);
                try {
                    // Too big to hold whole: counted as read, and never
                    // signed, so it pairs with nothing.
                    if (reader.size(version) > options_.wholeFileSize) {
                        if (!b.counted) countLarge(reader, work[i]);
                        b.counted = true;
                        return;
                    }
                    std::string_view bytes;
                    std::string why;
                    if (reader.read(version, 0, bytes, why) != platform::OpenStatus::ok) {
                        unreadable(work[i], why);
                        b.counted = true;
                        return;
                    }
                    if (!b.counted) b.counts = countBytes(bytes.data(), bytes.size());
                    if (b.wantSignature) signBytes(bytes, reader.classifier(), b.signature);
                } catch (const std::bad_alloc&) {
                    unreadable(work[i], "not enough memory to read it");
                    b.counts = LineCounts{};
                    b.signature = FileSignature{};
                    w.pairs.release();
                }
                b.counted = true;
            });
        if (done < work.size()) {
            result_.stopped = true;
            return false;
        }
        return !stopped();
    }

    // A blob above the whole-file size, counted as it is read; one that
    // cannot be read to its end is counted as empty, as one that cannot be
    // read at all.
    void countLarge(VersionReader& reader, std::size_t blob) {
        Blob& b = blobs_[blob];
        std::string why;
        if (reader.count(blobVersion(b.id), b.counts, why) == platform::OpenStatus::ok) return;
        unreadable(blob, why);
        b.counts = LineCounts{};
    }

    // Marks a blob that cannot be read, keeping the reason for its message:
    // kept apart, as few blobs have one. Called by the workers.
    void unreadable(std::size_t blob, const std::string& why) {
        blobs_[blob].unreadable = true;
        std::lock_guard<std::mutex> lock(reasonsLock_);
        reasons_[blob] = why;
    }
    const std::string& reasonOf(std::size_t blob) const {
        const auto found = reasons_.find(blob);
        return found == reasons_.end() ? kNoId : found->second;
    }

    // Every blob counted in this run goes into the cache.
    void keepCounts() {
        for (const Blob& b : blobs_) {
            if (b.unreadable || !b.counted) continue;
            if (cache_.blobs.emplace(b.id, b.counts).second) {
                ++result_.figures.blobsClassified;
                cache_.changed = true;
            }
        }
    }

    bool pairMoves() {
        if (!options_.renames) return true;
        for (Period& p : periods_) {
            if (p.renameKey.empty()) continue;
            std::vector<std::size_t> goneAt, addedAt;
            for (std::size_t i = 0; i < p.changes.size(); ++i) {
                const Change& c = p.changes[i];
                if (c.oldBlob != kNone && c.newBlob == kNone) goneAt.push_back(i);
                if (c.oldBlob == kNone && c.newBlob != kNone) addedAt.push_back(i);
            }
            HistoryCache::Renames found;
            const auto cached = cache_.renames.find(p.renameKey);
            if (!cachePath_.empty() && cached != cache_.renames.end()) {
                found = cached->second;
            } else {
                std::vector<FileSignature> gone(goneAt.size()), added(addedAt.size());
                for (std::size_t k = 0; k < goneAt.size(); ++k) {
                    const Change& c = p.changes[goneAt[k]];
                    gone[k] = blobs_[c.oldBlob].signature;
                    gone[k].path = c.path;
                }
                for (std::size_t k = 0; k < addedAt.size(); ++k) {
                    const Change& c = p.changes[addedAt[k]];
                    added[k] = blobs_[c.newBlob].signature;
                    added[k].path = c.path;
                }
                const RenamePairs pairs = pairRenames(gone, added);
                found.limited = pairs.limited;
                for (const auto& [g, a] : pairs.pairs)
                    found.pairs.emplace_back(static_cast<std::uint32_t>(g),
                                             static_cast<std::uint32_t>(a));
                if (!cachePath_.empty()) {
                    cache_.renames[p.renameKey] = found;
                    cache_.changed = true;
                }
            }
            p.limited = found.limited;
            result_.renamesLimited = result_.renamesLimited || found.limited;
            for (const auto& [g, a] : found.pairs) {
                // A cache of another question (a hash collision) is no answer.
                if (g >= goneAt.size() || a >= addedAt.size()) {
                    p.moves.clear();
                    break;
                }
                p.moves.emplace_back(goneAt[g], addedAt[a]);
            }
        }
        // Signatures are no longer needed.
        for (Blob& b : blobs_) b.signature = FileSignature{};
        return true;
    }

    struct Pair {
        std::size_t oldBlob, newBlob;
        DiffCounts counts;
        // A version the comparison could not read, compared as empty (never
        // for a pair from the cache); the reason in pairReasons_.
        bool oldFailed = false, newFailed = false;
        bool read() const { return !oldFailed && !newFailed; }
    };

    static std::string pairKey(const Blob& a, const Blob& b) { return a.id + b.id; }

    // Compares each distinct pair of versions once (the cache's first).
    bool comparePairs() {
        std::unordered_map<std::string, std::size_t> pairAt;
        auto want = [&](std::size_t oldBlob, std::size_t newBlob) {
            const std::string key = pairKey(blobs_[oldBlob], blobs_[newBlob]);
            if (pairAt.count(key) != 0) return;
            pairAt.emplace(key, pairs_.size());
            pairs_.push_back({oldBlob, newBlob, {}, false, false});
        };
        for (const Period& p : periods_) {
            for (const Change& c : p.changes)
                if (c.oldBlob != kNone && c.newBlob != kNone) want(c.oldBlob, c.newBlob);
            for (const auto& [g, a] : p.moves) want(p.changes[g].oldBlob, p.changes[a].newBlob);
        }
        std::vector<std::size_t> work;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            Pair& pair = pairs_[i];
            const auto found =
                cache_.pairs.find(pairKey(blobs_[pair.oldBlob], blobs_[pair.newBlob]));
            if (found != cache_.pairs.end() && !blobs_[pair.oldBlob].unreadable &&
                !blobs_[pair.newBlob].unreadable) {
                pair.counts = found->second;
                ++result_.figures.pairsFromCache;
            } else {
                work.push_back(i);
            }
        }
        // The pairs of one file's successive versions go to one worker in
        // order, so that each version is read from the repository about once
        // (as the new side of one pair and the old side of the next) and
        // counted there; long lineages are cut so that both workers stay busy.
        constexpr std::size_t kUnit = 64;
        std::vector<char> needed(pairs_.size(), 0);
        for (std::size_t i : work) needed[i] = 1;
        std::unordered_map<std::string, std::vector<std::size_t>> lineage;
        std::vector<std::string> lineageOrder;
        std::vector<char> queued(pairs_.size(), 0);
        auto queue = [&](const std::string& path, std::size_t oldBlob, std::size_t newBlob) {
            const std::size_t i = pairAt.at(pairKey(blobs_[oldBlob], blobs_[newBlob]));
            if (!needed[i] || queued[i]) return;
            queued[i] = 1;
            auto [it, added] = lineage.try_emplace(path);
            if (added) lineageOrder.push_back(path);
            it->second.push_back(i);
        };
        for (const Period& p : periods_) {
            for (const Change& c : p.changes)
                if (c.oldBlob != kNone && c.newBlob != kNone) queue(c.path, c.oldBlob, c.newBlob);
            for (const auto& [g, a] : p.moves)
                queue(p.changes[a].path, p.changes[g].oldBlob, p.changes[a].newBlob);
        }
        std::vector<std::vector<std::size_t>> units;
        std::vector<char> owned(blobs_.size(), 0);
        std::vector<std::vector<std::size_t>> counts;  // per unit: the blobs it counts
        for (const std::string& path : lineageOrder) {
            const std::vector<std::size_t>& all = lineage[path];
            for (std::size_t from = 0; from < all.size(); from += kUnit) {
                units.emplace_back(
                    all.begin() + static_cast<std::ptrdiff_t>(from),
                    all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + kUnit)));
                counts.emplace_back();
                for (std::size_t i : units.back())
                    for (std::size_t blob : {pairs_[i].oldBlob, pairs_[i].newBlob})
                        if (!blobs_[blob].counted && !owned[blob]) {
                            owned[blob] = 1;
                            counts.back().push_back(blob);
                        }
            }
        }
        status(HistoryStage::compare,
               "comparing " + std::to_string(work.size()) + " pairs of versions");
        // What a pair frees goes back at once, so the jobs taking turns under
        // the budget do not each keep their largest pair's memory.
        platform::mapLargeBlocksApart();
        MemoryBudget budget(options_.memoryBudget);
        PairRules rules;
        rules.wholeFileSize = options_.wholeFileSize;
        rules.budget = &budget;
        const std::size_t done =
            runRows<BlobWorker>(units.size(), options_, [&](std::size_t u, BlobWorker& w) {
                VersionReader& reader = w.pairs.reader();
                reader.from(repository_);
                reader.keepBlobs();
                auto mine = [&](std::size_t blob) {
                    return std::find(counts[u].begin(), counts[u].end(), blob) != counts[u].end();
                };
                // The versions this unit counts take their counts from the
                // comparison's reads.
                auto counted = [&](std::size_t blob, const LineCounts& c, platform::OpenStatus read,
                                   const std::string& why) {
                    if (!mine(blob)) return;
                    Blob& b = blobs_[blob];
                    const bool failed = read != platform::OpenStatus::ok;
                    if (failed) unreadable(blob, why);
                    b.counts = failed ? LineCounts{} : c;
                    b.counted = true;
                };
                for (std::size_t i : units[u]) {
                    Pair& pair = pairs_[i];
                    w.pairs.compare(blobVersion(blobs_[pair.oldBlob].id),
                                    blobVersion(blobs_[pair.newBlob].id), rules, w.outcome,
                                    mine(pair.oldBlob), mine(pair.newBlob));
                    const PairOutcome& o = w.outcome;
                    pair.counts = o.counts;
                    pair.oldFailed = o.oldStatus != platform::OpenStatus::ok;
                    pair.newFailed = o.newStatus != platform::OpenStatus::ok;
                    const std::string why =
                        o.why.empty() ? "not enough memory to compare it" : o.why;
                    if (!pair.read()) {
                        std::lock_guard<std::mutex> lock(reasonsLock_);
                        pairReasons_[i] = why;
                    }
                    counted(pair.oldBlob, o.oldCounts, o.oldStatus, why);
                    counted(pair.newBlob, o.newCounts, o.newStatus, why);
                }
            });
        if (done < units.size()) {
            result_.stopped = true;
            return false;
        }
        result_.figures.pairsCompared = work.size();
        for (std::size_t i : work) {
            const Pair& pair = pairs_[i];
            if (!pair.read()) continue;
            cache_.pairs[pairKey(blobs_[pair.oldBlob], blobs_[pair.newBlob])] = pair.counts;
            cache_.changed = true;
        }
        for (std::size_t i = 0; i < pairs_.size(); ++i)
            pairIndex_[pairKey(blobs_[pairs_[i].oldBlob], blobs_[pairs_[i].newBlob])] = i;
        return !stopped();
    }

    const Pair& compared(std::size_t oldBlob, std::size_t newBlob) const {
        return pairs_[pairIndex_.at(pairKey(blobs_[oldBlob], blobs_[newBlob]))];
    }

    // False when the counts add up past a count's range.
    bool buildRows(const platform::FirstParentChain& chain) {
        bool inRange = true;
        auto add = [&inRange](LineCounts& sum, const LineCounts& c) {
            inRange = addInRange(sum, c) && inRange;
        };
        auto take = [&inRange](LineCounts& from, const LineCounts& c) {
            inRange = subtractInRange(from, c) && inRange;
        };
        auto addChanges = [&add](DiffCounts& sum, const DiffCounts& d) {
            add(sum.added, d.added);
            add(sum.changed, d.changed);
            add(sum.deleted, d.deleted);
            add(sum.same, d.same);
        };
        // Each version that could not be read is named once, at the first
        // path it is met at, with the reason (its own, or the comparison's).
        std::vector<char> unreadableNamed(blobs_.size(), 0);
        auto name = [&](std::size_t blob, const std::string& path, const std::string& why) {
            if (blob == kNone || unreadableNamed[blob]) return;
            unreadableNamed[blob] = 1;
            const std::string& id = blobs_[blob].id;
            // A link that leads to no file holds the reason instead of an id.
            const bool object = platform::GitRepository::namesObject(id);
            result_.unreadable.push_back(
                {path + " (" + (object ? platform::hexId(id) : id) + ")", object ? why : ""});
        };
        auto note = [&](std::size_t blob, const std::string& path) {
            if (blob != kNone && blobs_[blob].unreadable) name(blob, path, reasonOf(blob));
        };
        auto notePair = [&](const Pair& pair, const std::string& oldPath,
                            const std::string& newPath) {
            if (pair.read()) return;
            const auto found = pairReasons_.find(static_cast<std::size_t>(&pair - pairs_.data()));
            const std::string& why = found == pairReasons_.end() ? kNoId : found->second;
            if (pair.oldFailed) name(pair.oldBlob, oldPath, why);
            if (pair.newFailed) name(pair.newBlob, newPath, why);
        };
        LineCounts totals;
        std::int64_t files = 0;
        for (const auto& [blob, path] : baseFiles_) {
            note(blob, path);
            add(totals, blobs_[blob].counts);
            ++files;
        }
        for (const Period& p : periods_) {
            HistoryRow row;
            const platform::HistoryCommit& end = chain.commits[p.endCommit];
            row.label = p.label;
            row.commit = platform::hexId(end.id);
            row.time = end.time;
            row.commits = p.commits;
            std::vector<char> paired(p.changes.size(), 0);
            for (const auto& [g, a] : p.moves) {
                const Pair& pair = compared(p.changes[g].oldBlob, p.changes[a].newBlob);
                notePair(pair, p.changes[g].path, p.changes[a].path);
                addChanges(row.changes, pair.counts);
                paired[g] = paired[a] = 1;
            }
            for (std::size_t i = 0; i < p.changes.size(); ++i) {
                const Change& c = p.changes[i];
                note(c.oldBlob, c.path);
                note(c.newBlob, c.path);
                if (c.oldBlob != kNone) {
                    take(totals, blobs_[c.oldBlob].counts);
                    --files;
                }
                if (c.newBlob != kNone) {
                    add(totals, blobs_[c.newBlob].counts);
                    ++files;
                }
                if (paired[i]) continue;
                if (c.oldBlob != kNone && c.newBlob != kNone) {
                    const Pair& pair = compared(c.oldBlob, c.newBlob);
                    notePair(pair, c.path, c.path);
                    addChanges(row.changes, pair.counts);
                } else if (c.newBlob != kNone) {
                    add(row.changes.added, blobs_[c.newBlob].counts);
                } else {
                    add(row.changes.deleted, blobs_[c.oldBlob].counts);
                }
            }
            row.files = files;
            row.totals = totals;
            // Unchanged lines are those of the files counted less what was
            // added or changed into them.
            row.changes.same = totals;
            take(row.changes.same, row.changes.added);
            take(row.changes.same, row.changes.changed);
            addChanges(result_.sums, row.changes);
            result_.rows.push_back(std::move(row));
        }
        return inRange;
    }

    const Sources& sources_;
    const HistoryOptions& options_;
    HistoryResult& result_;
    platform::GitHistory history_;
    std::string repository_;
    std::unique_ptr<Selection> selection_;
    std::unordered_map<std::string, std::vector<std::string>> tags_;
    std::vector<Blob> blobs_;
    std::unordered_map<std::string, std::size_t> blobAt_;
    std::vector<std::pair<std::size_t, std::string>> baseFiles_;  // blob, path
    std::vector<Period> periods_;
    std::vector<Pair> pairs_;
    std::unordered_map<std::string, std::size_t> pairIndex_;
    std::vector<platform::TreeChange> scratch_;
    // Every link of the tree walked so far (path -> its blob), and the
    // selected files they led to at the last period's end.
    std::unordered_map<std::string, std::string> links_;
    std::unordered_map<std::string, std::string> linked_;
    std::unique_ptr<platform::GitRepository> linkReader_;
    // Why a blob (by index) or a pair could not be read, for the few that
    // could not; written by the workers.
    std::mutex reasonsLock_;
    std::unordered_map<std::size_t, std::string> reasons_, pairReasons_;
    HistoryCache cache_;
    std::string cachePath_;
    bool distrustCache_ = false;
    bool cacheOverflowed_ = false;
};

}  // namespace

std::string_view historyPeriodName(HistoryPeriod period) {
    switch (period) {
        case HistoryPeriod::commit: return "commit";
        case HistoryPeriod::day: return "day";
        case HistoryPeriod::week: return "week";
        case HistoryPeriod::month: return "month";
        case HistoryPeriod::tag: return "tag";
    }
    return "month";
}

std::optional<HistoryPeriod> historyPeriodByName(std::string_view name) {
    for (HistoryPeriod p : {HistoryPeriod::commit, HistoryPeriod::day, HistoryPeriod::week,
                            HistoryPeriod::month, HistoryPeriod::tag})
        if (historyPeriodName(p) == name) return p;
    return std::nullopt;
}

namespace {

// Whether no row holds any file (a stop aside says nothing).
bool historyFoundNoFile(const HistoryResult& result) {
    return !result.stopped && std::all_of(result.rows.begin(), result.rows.end(),
                                          [](const HistoryRow& row) { return row.files == 0; });
}

// The files `sources` would take from one commit's tree (its folders at
// their places in that commit): what whyNothingListed looks at when a
// history found nothing.
Sources historyTreeSources(const std::string& repository, const std::string& commit,
                           const Sources& sources) {
    Sources tree = sources;
    tree.items.clear();
    const auto add = [&](const std::string& folder, const std::string& prefix,
                         const std::string& masks) {
        Source item = Source::of(Source::Kind::revision,
                                 prefix.empty() ? commit : commit + ":" + prefix, masks);
        item.repository = folder;
        tree.items.push_back(std::move(item));
    };
    if (sources.items.empty()) add(repository, {}, {});
    for (const Source& s : sources.items) {
        std::string prefix, error;
        if (!platform::workTreePrefix(s.text, prefix, error)) continue;
        while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        add(s.text, prefix, s.masks);
    }
    return tree;
}

}  // namespace

bool runHistory(const std::string& repository, const std::string& range, const Sources& sources,
                const HistoryOptions& options, HistoryResult& result, std::string& error) {
    HistoryResult empty;
    empty.range = range;
    empty.by = options.by;
    empty.facts = reportFactsOf(sources, options.renames);
    result = empty;
    HistoryRun run(sources, options, result);
    bool done = run.run(repository, range, error);
    if (!done && run.cacheOverflowed()) {
        // Its counts were made up: the run is made again from the repository,
        // and the file replaced.
        result = empty;
        HistoryRun again(sources, options, result, true);
        done = again.run(repository, range, error);
    }
    if (!done) {
        const HistoryFigures figures = result.figures;
        result = HistoryResult{};
        result.figures = figures;
        return false;
    }
    if (result.stopped) {
        result.rows.clear();
        result.sums = DiffCounts{};
    }
    if (historyFoundNoFile(result))
        result.nothing =
            result.rows.empty()
                ? NothingListed{}
                : whyNothingListed(
                      {historyTreeSources(repository, result.rows.back().commit, sources)},
                      options.stop);
    return true;
}

std::optional<std::int64_t> parseHistoryDate(std::string_view text, bool endOfDay, bool* skipped) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    const std::string t(text);
    int fields = 0;
    if (t.size() == 10) {
        fields = std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail);
        if (fields != 3) return std::nullopt;
        if (endOfDay) h = 23, mi = 59, s = 59;
    } else if (t.size() == 16) {
        fields = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail);
        if (fields != 5) return std::nullopt;
        if (endOfDay) s = 59;
    } else if (t.size() == 19) {
        fields =
            std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
        if (fields != 6) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Digits where digits belong: sscanf would take " 3" or "+3".
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool sep = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (sep ? c != (i == 10 ? ' ' : (i == 13 || i == 16) ? ':' : '-') : (c < '0' || c > '9'))
            return std::nullopt;
    }
    const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    if (mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return std::nullopt;
    return platform::fromLocalTime(y, mo, d, h, mi, s, skipped);
}

std::string historyIsoDate(std::int64_t time) { return localIsoDateText(time); }

}  // namespace kwelt
