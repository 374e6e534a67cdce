#include "analysis/CollectFiles.h"

#include <algorithm>
#include <utility>

#include "analysis/mask_list.h"

namespace kwelt {

namespace {

using platform::AttributeDetail;
using platform::DirectorySearch;
using platform::FolderIdentity;
using platform::SearchResult;

// One folder of the current descent. Its subfolder search is read whole
// before anything below it is entered, so no folder stays open during the
// descent and the depth is bounded by nothing but the path length.
struct Level {
    std::string folder;
    FolderIdentity identity;
    std::vector<platform::DirectoryEntry> entries;
    std::size_t next = 0;
};

bool isDotOrDotDot(const std::string& name) { return name == "." || name == ".."; }

// An empty mask names no entry. A mask holding "/" would search another
// folder, yet its names would be joined to this one, naming files that are
// not there (or worse, other files that are), so it selects nothing.
bool usableMask(const std::string& mask) {
    return !mask.empty() && mask.find('/') == std::string::npos;
}

class Collector {
public:
    Collector(const std::string& maskList, std::vector<std::string>& pathList,
              DirectorySearch& search)
        : masks_(SplitMaskList(maskList)), pathList_(pathList), search_(search) {}

    // Without a mask that can match, the descent could add nothing.
    bool anyMask() const {
        return std::any_of(masks_.begin(), masks_.end(),
                           [](const std::string& mask) { return usableMask(mask); });
    }

    void collectOnly(const std::string& folder) { appendMatches(folder); }

    void collectWithSubfolders(const std::string& folder) {
        enter(folder);
        while (!stack_.empty()) {
            Level& level = stack_.back();
            if (level.next < level.entries.size()) {
                const platform::DirectoryEntry& entry = level.entries[level.next++];
                const std::string& name = entry.name;
                if (isDotOrDotDot(name)) continue;
                // Entries are not sorted into folders and files: any of them is
                // descended into, and below a plain file every search is refused
                // and adds nothing. Where the search already knows an entry is
                // no folder, that refused descent is skipped; the list is the
                // same, only the wasted system calls go.
                if (!entry.mayBeFolder) continue;
                std::string below = level.folder;
                below += '/';
                below += name;
                enter(std::move(below));  // may grow the stack: `level` is stale after this
            } else {
                std::string done = std::move(level.folder);
                stack_.pop_back();
                appendMatches(done);
            }
        }
    }

private:
    void enter(std::string folder) {
        subfolders_.entries.clear();
        pattern_.assign(folder).append("/*");
        search_.search(pattern_, platform::kAcceptFolders, AttributeDetail::selectionOnly,
                       subfolders_);
        // A folder its subfolder search cannot read gives no mask matches
        // either: the masks would read the same folder. Skipping them saves
        // one refused search per mask for every plain file descended into.
        if (!subfolders_.opened) return;
        const bool backToAncestor =
            std::any_of(stack_.begin(), stack_.end(), [&](const Level& level) {
                return level.identity == subfolders_.folder;
            });
        if (backToAncestor) return;
        stack_.push_back(Level{std::move(folder), subfolders_.folder,
                               std::move(subfolders_.entries), 0});
    }

    void appendMatches(const std::string& folder) {
        for (const std::string& mask : masks_) {
            if (!usableMask(mask)) continue;
            pattern_.assign(folder).append("/").append(mask);
            search_.search(pattern_, platform::kAcceptAll, AttributeDetail::selectionOnly,
                           matches_);
            for (const platform::DirectoryEntry& entry : matches_.entries) {
                std::string path;
                path.reserve(folder.size() + 1 + entry.name.size());
                path.append(folder).append("/").append(entry.name);
                pathList_.push_back(std::move(path));
            }
        }
    }

    std::vector<std::string> masks_;
    std::vector<std::string>& pathList_;
    DirectorySearch& search_;
    std::vector<Level> stack_;
    std::string pattern_;
    SearchResult subfolders_;
    SearchResult matches_;
};

}  // namespace

void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  DirectorySearch& search) {
    if (pathList == nullptr) return;
    Collector collector(maskList, *pathList, search);
    if (!collector.anyMask()) return;
    if (includeSubfolders) {
        collector.collectWithSubfolders(folder);
    } else {
        collector.collectOnly(folder);
    }
}

void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders) {
    platform::PosixDirectorySearch search;
    CollectFiles(folder, maskList, pathList, includeSubfolders, search);
}

}  // namespace kwelt
