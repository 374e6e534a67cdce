// Files grouped by the folders they lie in, as a tree: what a report "by
// folder" shows, for a count and for a diff alike.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt {

class FolderTree {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The folders of files 0..n-1, `pathOf(i)` giving file i's path ("a/b.c"
    // lies in "a", "/b.c" in "/", "b.c" in "", the current folder), and every
    // folder above them.
    FolderTree(std::size_t files, const std::function<std::string_view(std::size_t)>& pathOf);

    std::size_t nodeCount() const { return nodes_.size(); }
    // The folder's path; "" for the current folder.
    const std::string& folder(std::size_t node) const { return nodes_[node].path; }
    // The folder holding file i directly.
    std::size_t nodeOf(std::size_t file) const { return nodeOfFile_[file]; }
    // The files in the folder and below it.
    std::size_t filesBelow(std::size_t node) const { return nodes_[node].files; }

    // Adds each folder's value into its parent's, so that each holds the sum
    // of everything below it (values given per folder, for the files it holds
    // directly).
    template <class T>
    void addUp(std::vector<T>& perNode) const {
        // Parents are made before their children: adding up backwards
        // reaches every parent after all its children.
        for (std::size_t k = nodes_.size(); k-- > 0;)
            if (nodes_[k].parent != kNone) perNode[nodes_[k].parent] += perNode[k];
    }

    // The folders a table shows, parent first, children in the order the
    // files first reached them, from the top (the deepest folder above every
    // file: a chain of folders holding nothing but the next adds nothing)
    // down to `depth` levels below it (nothing: all).
    std::vector<std::size_t> rows(std::optional<int> depth) const;

private:
    struct Node {
        std::string path;
        std::size_t parent;
        std::vector<std::size_t> children;
        std::size_t files = 0;
    };
    std::vector<Node> nodes_;
    std::vector<std::size_t> roots_;
    std::vector<std::size_t> nodeOfFile_;
};

}  // namespace kwelt
