/*
 * Turns a list of file paths into a tree held as one flat vector, in which nodes refer to each
 * other by index. The constructor cuts each path to its folder text, adds that folder and its
 * missing ancestors, then sums file counts upwards. Every parent gets a lower index than its
 * children, and the backward sums rely on that. The row listing only reads the finished tree.
 */
#include "analysis/folder_tree.h"

#include <unordered_map>

namespace kwelt {

namespace {

// The folder a path lies in, as text: up to its last "/", "/" for a file of
// the root, "" for a bare name (the current folder).
std::string folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// The folder above `folder`; nothing above "" and "/".
std::optional<std::string> parentOf(const std::string& folder) {
    if (folder.empty() || folder == "/") return std::nullopt;
    const std::size_t slash = folder.rfind('/');
    // A relative folder's chain ends at "", so "a/b" climbs to "a" and then to "", which all
    // relative paths share as root.
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

}  // namespace

FolderTree::FolderTree(std::size_t files,
                       const std::function<std::string_view(std::size_t)>& pathOf) {
    std::unordered_map<std::string, std::size_t> byPath;
    // Iterative: a path of thousands of levels must not recurse that deep.
    auto nodeFor = [&](const std::string& start) -> std::size_t {
        std::vector<std::string> missing;
        std::optional<std::string> folder = start;
        std::size_t parent = kNone;
        // Climbs until a known folder or the top. With only "" and "a" known, "a/b/c" leaves
        // "a/b/c" and "a/b" missing; the loop below creates them in reverse, parent first.
        while (folder) {
            if (auto it = byPath.find(*folder); it != byPath.end()) {
                parent = it->second;
                break;
            }
            missing.push_back(*folder);
            folder = parentOf(*folder);
        }
        for (std::size_t m = missing.size(); m-- > 0;) {
            const std::size_t index = nodes_.size();
            nodes_.push_back(Node{missing[m], parent, {}, 0});
            (parent == kNone ? roots_ : nodes_[parent].children).push_back(index);
            byPath.emplace(std::move(missing[m]), index);
            parent = index;
        }
        return parent;
    };
    nodeOfFile_.reserve(files);
    std::string lastFolder;
    std::size_t lastNode = kNone;
    for (std::size_t i = 0; i < files; ++i) {
        std::string folder = folderOf(pathOf(i));
        // Neighbouring files often share a folder, which saves the climb. The kNone test matters
        // for a first file in "", which equals the initial lastFolder though no node exists yet.
        if (lastNode == kNone || folder != lastFolder) {
            lastNode = nodeFor(folder);
            lastFolder = std::move(folder);
        }
        nodeOfFile_.push_back(lastNode);
        ++nodes_[lastNode].files;
    }
    for (std::size_t k = nodes_.size(); k-- > 0;)
        if (nodes_[k].parent != kNone) nodes_[nodes_[k].parent].files += nodes_[k].files;
}

std::vector<std::size_t> FolderTree::rows(std::optional<int> depth) const {
    std::vector<std::size_t> level0 = roots_;
    // With both "" and "/" as roots there is no common top, so both are kept.
    if (roots_.size() == 1) {
        std::size_t top = roots_.front();
        while (nodes_[top].children.size() == 1 &&
               nodes_[top].files == nodes_[nodes_[top].children.front()].files)
            top = nodes_[top].children.front();
        level0 = {top};
    }
    // -1 means no limit; depth 0 lists the top level alone.
    const int maxLevel = depth ? *depth : -1;
    std::vector<std::size_t> out;
    // Depth first, children in order, without recursion.
    std::vector<std::pair<std::size_t, int>> stack;
    // Pushed last to first, so that the first is popped first.
    for (std::size_t k = level0.size(); k-- > 0;) stack.emplace_back(level0[k], 0);
    while (!stack.empty()) {
        const auto [k, level] = stack.back();
        stack.pop_back();
        out.push_back(k);
        if (maxLevel >= 0 && level >= maxLevel) continue;
        const std::vector<std::size_t>& children = nodes_[k].children;
        for (std::size_t c = children.size(); c-- > 0;) stack.emplace_back(children[c], level + 1);
    }
    return out;
}

}  // namespace kwelt
