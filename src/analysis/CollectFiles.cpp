#include "analysis/CollectFiles.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "analysis/mask_list.h"
#include "platform/paths.h"

namespace kwelt {

namespace {

using platform::AttributeDetail;
using platform::DirectorySearch;
using platform::FolderIdentity;
using platform::SearchResult;

// One folder of the current descent, with its whole listing: it is read
// before anything below it is entered, so no folder stays open during the
// descent and the depth is bounded by nothing but the path length.
//
// One listing ("*", every entry accepted) serves both the subfolder search and
// every mask of the folder, so each folder is read once rather than once plus
// once per mask. It gives the same entries in the same order as the separate
// searches would: a mask search accepts every entry anyway, so filtering the
// full listing by the mask is that search; and the subfolder search differs
// only by leaving out hidden names and entries that are no folder or cannot be
// examined, none of which a descent could add anything from.
struct Level {
    std::string folder;
    std::string relative;  // below the target, for exclusions only
    FolderIdentity identity;
    std::vector<platform::DirectoryEntry> entries;
    std::size_t next = 0;
};

// An empty mask names no entry. A mask holding a separator would search
// another folder, yet its names would be joined to this one, naming files
// that are not there (or worse, other files that are), so it selects nothing.
bool usableMask(const std::string& mask) {
    return !mask.empty() && !platform::holdsSeparator(mask);
}

std::string relativeBelow(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

struct IdentityHash {
    std::size_t operator()(const FolderIdentity& id) const noexcept {
        return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
};

class Collector {
public:
    Collector(const std::string& maskList, const PathSink& sink, DirectorySearch& search,
              const Exclusions& excluded, const std::atomic<bool>* stop, const FolderWalk& walk)
        : masks_(SplitMaskList(maskList)),
          sink_(sink),
          search_(search),
          excluded_(excluded.empty() ? nullptr : &excluded),
          stop_(stop),
          walk_(walk) {}

    // Without a mask that can match, the descent could add nothing.
    bool anyMask() const {
        return std::any_of(masks_.begin(), masks_.end(),
                           [](const std::string& mask) { return usableMask(mask); });
    }

    void collectOnly(const std::string& folder) {
        list(folder, listing_);
        if (listing_.opened) appendMatches(folder, {}, listing_.entries);
    }

    void collectWithSubfolders(const std::string& folder) {
        // The work tree's own top holds ".git" too, and a link may lead
        // back to it: it is no repository of its own.
        if (!walk_.ownWorkTree.empty()) {
            list(walk_.ownWorkTree, listing_);
            if (listing_.opened) ownTop_ = listing_.folder;
        }
        enter(folder, {});
        while (!stack_.empty()) {
            if (stopAsked()) return;
            Level& level = stack_.back();
            if (level.next < level.entries.size()) {
                const platform::DirectoryEntry& entry = level.entries[level.next++];
                const std::string& name = entry.name;
                // What the subfolder search leaves out: "." and "..", hidden
                // names and entries with the hidden or system attribute, where
                // the search gives them (hidden subfolders are not entered).
                if (platform::isDotOrDotDot(name) || platform::isHiddenName(name) ||
                    (entry.attributes & (platform::kAttrHidden | platform::kAttrSystem)) != 0)
                    continue;
                // Entries are not sorted into folders and files: any of them is
                // descended into, and below a plain file every search is refused
                // and adds nothing. Where the search already knows an entry is
                // no folder, that refused descent is skipped; the list is the
                // same, only the wasted system calls go.
                if (!entry.mayBeFolder) continue;
                if (entry.isLink && !walk_.followLinks) continue;
                std::string relative;
                if (excluded_ != nullptr || !walk_.ownWorkTree.empty()) {
                    relative = relativeBelow(level.relative, name);
                    if (excluded_ != nullptr && excluded_->excludes(name, relative)) continue;
                }
                // May grow the stack: `level` is stale after this.
                enter(platform::joinPath(level.folder, name), std::move(relative));
            } else {
                std::string done = std::move(level.folder);
                std::string relative = std::move(level.relative);
                std::vector<platform::DirectoryEntry> entries = std::move(level.entries);
                stack_.pop_back();
                appendMatches(done, relative, entries);
            }
        }
    }

private:
    bool stopAsked() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

    void list(const std::string& folder, SearchResult& result) {
        platform::joinPathInto(pattern_, folder, "*");
        search_.search(pattern_, platform::kAcceptAll, AttributeDetail::selectionOnly, result);
    }

    void enter(std::string folder, std::string relative) {
        list(folder, listing_);
        // A folder that cannot be read gives neither subfolders nor matches.
        if (!listing_.opened) return;
        if (!walk_.ownWorkTree.empty() && !stack_.empty() &&
            !(ownTop_ && *ownTop_ == listing_.folder) &&
            std::any_of(listing_.entries.begin(), listing_.entries.end(),
                        [](const platform::DirectoryEntry& e) { return e.name == ".git"; })) {
            if (walk_.report != nullptr) walk_.report->submodules.push_back(std::move(relative));
            return;
        }
        const bool backToAncestor =
            std::any_of(stack_.begin(), stack_.end(),
                        [&](const Level& level) { return level.identity == listing_.folder; });
        if (backToAncestor) return;
        unsigned& visits = visits_[listing_.folder];
        if (visits == kMaxFolderVisits) {
            if (walk_.report != nullptr) walk_.report->cutLinks.push_back(std::move(folder));
            return;
        }
        ++visits;
        stack_.push_back(Level{std::move(folder), std::move(relative), listing_.folder,
                               std::move(listing_.entries), 0});
    }

    // The folder's matches mask by mask, each in listing order; an entry that
    // two masks match is appended twice.
    void appendMatches(const std::string& folder, const std::string& relative,
                       const std::vector<platform::DirectoryEntry>& entries) {
        if (walk_.report != nullptr) countOthers(relative, entries);
        for (const std::string& mask : masks_) {
            if (!usableMask(mask)) continue;
            for (const platform::DirectoryEntry& entry : entries) {
                if (!platform::matchesNamePattern(mask, entry.name)) continue;
                if (excluded_ != nullptr &&
                    excluded_->excludes(entry.name, relativeBelow(relative, entry.name)))
                    continue;
                sink_(platform::joinPath(folder, entry.name),
                      entry.regularFile ? PathKind::regularFile : PathKind::unknown);
            }
        }
    }

    // Files with a C or C++ name that none of the masks selects.
    void countOthers(const std::string& relative,
                     const std::vector<platform::DirectoryEntry>& entries) {
        if (cppMasks_.empty()) cppMasks_ = SplitMaskList(kAllCppMasks);
        for (const platform::DirectoryEntry& entry : entries) {
            // Only what the listing knows is no folder (d_type): a look at
            // every other entry would cost the walk a system call each.
            if (entry.mayBeFolder && !entry.regularFile) continue;
            if (!matchesAnyMask(cppMasks_, entry.name)) continue;
            if (std::any_of(masks_.begin(), masks_.end(), [&](const std::string& mask) {
                    return usableMask(mask) && platform::matchesNamePattern(mask, entry.name);
                }))
                continue;
            if (excluded_ != nullptr &&
                excluded_->wouldExclude(entry.name, relativeBelow(relative, entry.name)))
                continue;
            ++walk_.report->otherSources;
        }
    }

    std::vector<std::string> masks_;
    std::vector<std::string> cppMasks_;
    const PathSink& sink_;
    DirectorySearch& search_;
    const Exclusions* excluded_;  // null: nothing is left out
    const std::atomic<bool>* stop_;
    FolderWalk walk_;
    // How often each real folder has been entered in this call.
    std::unordered_map<FolderIdentity, unsigned, IdentityHash> visits_;
    std::vector<Level> stack_;
    std::string pattern_;
    SearchResult listing_;
    std::optional<FolderIdentity> ownTop_;  // of walk_.ownWorkTree
};

}  // namespace

void CollectFiles(const std::string& folder, const std::string& maskList, const PathSink& sink,
                  const CollectOptions& options) {
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) return;
    std::unique_ptr<DirectorySearch> own;
    DirectorySearch* search = options.search;
    if (search == nullptr) {
        own = platform::makeDirectorySearch();
        search = own.get();
    }
    static const Exclusions none;
    Collector collector(maskList, sink, *search,
                        options.excluded != nullptr ? *options.excluded : none, options.stop,
                        options.walk);
    if (!collector.anyMask()) return;
    if (options.includeSubfolders) {
        collector.collectWithSubfolders(folder);
    } else {
        collector.collectOnly(folder);
    }
}

void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders) {
    if (pathList == nullptr) return;
    CollectOptions options;
    options.includeSubfolders = includeSubfolders;
    CollectFiles(folder, maskList, appendTo(*pathList), options);
}

bool entersFolder(std::string_view name, std::string_view relativePath,
                  const Exclusions* excluded) {
    if (platform::isHiddenName(name) || platform::isDotOrDotDot(name)) return false;
    return excluded == nullptr || excluded->empty() || !excluded->excludes(name, relativePath);
}

namespace {

// The expansion's order of two relative paths: at the first component where
// they part, a subfolder comes before a file of the same folder, and names
// come in the search's order.
bool inExpansionOrder(std::string_view a, std::string_view b) {
    std::size_t ia = 0;
    std::size_t ib = 0;
    for (;;) {
        const std::size_t ea = a.find('/', ia);
        const std::size_t eb = b.find('/', ib);
        const bool aFolder = ea != std::string_view::npos;
        const bool bFolder = eb != std::string_view::npos;
        const std::string_view ca = a.substr(ia, aFolder ? ea - ia : std::string_view::npos);
        const std::string_view cb = b.substr(ib, bFolder ? eb - ib : std::string_view::npos);
        if (aFolder != bFolder) return aFolder;
        if (ca != cb) return platform::namesInSearchOrder(ca, cb);
        if (!aFolder) return false;
        ia = ea + 1;
        ib = eb + 1;
    }
}

// Whether the expansion would reach `relative` at all: every folder on the
// way entered, the file itself not excluded.
bool reachable(std::string_view relative, const Exclusions& excluded) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view name = relative.substr(start, slash - start);
        if (slash == std::string_view::npos)
            return excluded.empty() || !excluded.excludes(name, relative);
        if (!entersFolder(name, relative.substr(0, slash), &excluded)) return false;
        start = slash + 1;
    }
}

}  // namespace

std::vector<std::size_t> orderAsExpanded(const std::string& maskList,
                                         const std::vector<std::string>& relativePaths,
                                         bool includeSubfolders, const Exclusions& excluded) {
    std::vector<std::size_t> order;
    std::vector<std::string> masks = SplitMaskList(maskList);
    std::erase_if(masks, [](const std::string& mask) { return !usableMask(mask); });
    if (masks.empty()) return order;
    auto nameOf = [](std::string_view relative) {
        const std::size_t slash = relative.rfind('/');
        return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    };
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < relativePaths.size(); ++i) {
        const std::string_view relative = relativePaths[i];
        if (relative.empty()) continue;
        if (!includeSubfolders && relative.find('/') != std::string_view::npos) continue;
        const std::string_view name = nameOf(relative);
        if (matchesAnyMask(masks, name) && reachable(relative, excluded)) kept.push_back(i);
    }
    // Stable, so a path listed twice keeps its places.
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
        return inExpansionOrder(relativePaths[a], relativePaths[b]);
    });
    // The files of one folder stand together now; they go out mask by mask.
    for (std::size_t first = 0; first < kept.size();) {
        const std::string_view head = relativePaths[kept[first]];
        const std::size_t folderLength = head.size() - nameOf(head).size();
        const std::string_view folderPart = head.substr(0, folderLength);
        std::size_t end = first + 1;
        while (end < kept.size()) {
            const std::string_view next = relativePaths[kept[end]];
            if (next.size() <= folderLength || next.substr(0, folderLength) != folderPart ||
                next.find('/', folderLength) != std::string_view::npos)
                break;
            ++end;
        }
        for (const std::string& mask : masks)
            for (std::size_t k = first; k < end; ++k)
                if (platform::matchesNamePattern(mask, nameOf(relativePaths[kept[k]])))
                    order.push_back(kept[k]);
        first = end;
    }
    return order;
}

}  // namespace kwelt
