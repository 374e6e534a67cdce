#include "analysis/CollectFiles.h"

#include <algorithm>
#include <memory>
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
    FolderIdentity identity;
    std::vector<platform::DirectoryEntry> entries;
    std::size_t next = 0;
};

// An empty mask names no entry. A mask holding "/" would search another
// folder, yet its names would be joined to this one, naming files that are
// not there (or worse, other files that are), so it selects nothing.
bool usableMask(const std::string& mask) {
    return !mask.empty() && mask.find('/') == std::string::npos;
}

class Collector {
public:
    Collector(const std::string& maskList, std::vector<std::string>& pathList,
              DirectorySearch& search, const std::atomic<bool>* stop)
        : masks_(SplitMaskList(maskList)), pathList_(pathList), search_(search), stop_(stop) {}

    // Without a mask that can match, the descent could add nothing.
    bool anyMask() const {
        return std::any_of(masks_.begin(), masks_.end(),
                           [](const std::string& mask) { return usableMask(mask); });
    }

    void collectOnly(const std::string& folder) {
        list(folder, listing_);
        if (listing_.opened) appendMatches(folder, listing_.entries);
    }

    void collectWithSubfolders(const std::string& folder) {
        enter(folder);
        while (!stack_.empty()) {
            if (stopAsked()) return;
            Level& level = stack_.back();
            if (level.next < level.entries.size()) {
                const platform::DirectoryEntry& entry = level.entries[level.next++];
                const std::string& name = entry.name;
                // What the subfolder search leaves out: "." and "..", hidden
                // names (hidden subfolders are not entered).
                if (platform::isDotOrDotDot(name) || platform::isHiddenName(name)) continue;
                // Entries are not sorted into folders and files: any of them is
                // descended into, and below a plain file every search is refused
                // and adds nothing. Where the search already knows an entry is
                // no folder, that refused descent is skipped; the list is the
                // same, only the wasted system calls go.
                if (!entry.mayBeFolder) continue;
                // May grow the stack: `level` is stale after this.
                enter(platform::joinPath(level.folder, name));
            } else {
                std::string done = std::move(level.folder);
                std::vector<platform::DirectoryEntry> entries = std::move(level.entries);
                stack_.pop_back();
                appendMatches(done, entries);
            }
        }
    }

private:
    bool stopAsked() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

    void list(const std::string& folder, SearchResult& result) {
        platform::joinPathInto(pattern_, folder, "*");
        search_.search(pattern_, platform::kAcceptAll, AttributeDetail::selectionOnly, result);
    }

    void enter(std::string folder) {
        list(folder, listing_);
        // A folder that cannot be read gives neither subfolders nor matches.
        if (!listing_.opened) return;
        const bool backToAncestor =
            std::any_of(stack_.begin(), stack_.end(), [&](const Level& level) {
                return level.identity == listing_.folder;
            });
        if (backToAncestor) return;
        stack_.push_back(Level{std::move(folder), listing_.folder,
                               std::move(listing_.entries), 0});
    }

    // The folder's matches mask by mask, each in listing order; an entry that
    // two masks match is appended twice.
    void appendMatches(const std::string& folder,
                       const std::vector<platform::DirectoryEntry>& entries) {
        for (const std::string& mask : masks_) {
            if (!usableMask(mask)) continue;
            for (const platform::DirectoryEntry& entry : entries) {
                if (!platform::matchesNamePattern(mask, entry.name)) continue;
                pathList_.push_back(platform::joinPath(folder, entry.name));
            }
        }
    }

    std::vector<std::string> masks_;
    std::vector<std::string>& pathList_;
    DirectorySearch& search_;
    const std::atomic<bool>* stop_;
    std::vector<Level> stack_;
    std::string pattern_;
    SearchResult listing_;
};

}  // namespace

void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  DirectorySearch& search, const std::atomic<bool>* stop) {
    if (pathList == nullptr) return;
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    Collector collector(maskList, *pathList, search, stop);
    if (!collector.anyMask()) return;
    if (includeSubfolders) {
        collector.collectWithSubfolders(folder);
    } else {
        collector.collectOnly(folder);
    }
}

void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  const std::atomic<bool>* stop) {
    const std::unique_ptr<DirectorySearch> search = platform::makeDirectorySearch();
    CollectFiles(folder, maskList, pathList, includeSubfolders, *search, stop);
}

}  // namespace kwelt
