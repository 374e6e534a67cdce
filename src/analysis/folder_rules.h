// Which files of a folder item a walk takes, and in what order: the item's
// own mask list (or the run's), subfolders, exclusions and hidden folders,
// as one set of rules built from Sources. expandSources orders a listed tree
// (tracked files, a revision) by them, and a history selects the files of
// each commit by them, so that a folder row's own masks hold in both.
#pragma once

#include <string>
#include <vector>

#include "analysis/sources.h"

namespace kwelt {

class FolderRules {
public:
    explicit FolderRules(const Sources& sources) : sources_(sources) {}

    // The item's own mask list, or the run's when it has none.
    const std::string& masksOf(const Source& item) const {
        return item.masks.empty() ? sources_.masks : item.masks;
    }
    const FolderChoice& choice() const { return sources_.folders; }

    // The places of `relative` (paths below the item's folder, as listed) a
    // walk of the item takes, in the walk's order.
    std::vector<std::size_t> order(const Source& item,
                                   const std::vector<std::string>& relative) const {
        return orderAsExpanded(masksOf(item), relative, sources_.folders.recursive,
                               sources_.folders.excluded);
    }

    // Whether a walk of the item takes the file at `relative`.
    bool takes(const Source& item, const std::string& relative) const {
        return !order(item, {relative}).empty();
    }

private:
    const Sources& sources_;
};

}  // namespace kwelt
