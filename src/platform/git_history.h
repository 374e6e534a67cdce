// A repository's history as the step counts through time read it (libgit2,
// loaded on first use): the first-parent chain of a revision with each
// commit's tree and committer date, the tags on it, and what changed between
// two trees, found by walking only the subtrees whose ids differ. Like
// git_tree.h it selects nothing: which files count is the caller's rule.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kwelt::platform {

// Object ids are kept raw (20 bytes), as git_tree.h hands them out.
struct HistoryCommit {
    std::string id;
    std::string tree;
    std::int64_t time = 0;  // committer date, seconds since 1970 (UTC)
    bool merge = false;     // more than one parent (only the first is followed)
};

// One file whose contents differ between two trees: its path from the root
// ("/"-joined) and its ids on either side (empty where it is absent), and
// which side holds a symbolic link there (git keeps one as a blob of its
// target's text; a file that became a link is a change even with the same
// blob). Submodules are no files.
struct TreeChange {
    std::string path;
    std::string oldId;
    std::string newId;
    bool oldLink = false;
    bool newLink = false;
};

struct FirstParentChain {
    std::vector<HistoryCommit> commits;  // oldest first
    // The first parent of the oldest commit when the walk stopped before the
    // root (a range's start, a date); has an empty id when the chain runs
    // from a root commit, which is compared with the empty tree.
    HistoryCommit base;
    // The walk met the end of a shallow history: the oldest commit it has,
    // whose parent is not in the repository (hex id). Empty otherwise.
    std::string shallowEnd;
    // The walk was asked to stop; the chain holds what was read before.
    bool stopped = false;
};

class GitHistory {
public:
    GitHistory();
    ~GitHistory();
    GitHistory(const GitHistory&) = delete;
    GitHistory& operator=(const GitHistory&) = delete;

    // Opens the repository `folder` is in (searched upward). False with a
    // reason, also when libgit2 cannot be loaded.
    bool open(const std::string& folder, std::string& error);
    // The top of its work tree (no trailing "/"); empty for a bare repository.
    std::string workTree() const;
    // Its git folder, as libgit2 names it.
    std::string gitFolder() const;

    // The first-parent chain from `tip` back to the root, leaving out every
    // commit reachable from `hide` (any parent; empty: none) and stopping
    // after the first commit dated before `notBefore` (which becomes the
    // base). `stop` (may be empty) is asked before each commit is read.
    // False with a reason for a revision git does not know or one that names
    // no commit, a commit on the chain that cannot be read (named, with
    // libgit2's reason), and a chain that comes back to a commit it passed
    // (only a damaged object can name a later commit as its parent).
    bool firstParentChain(const std::string& tip, const std::string& hide, std::int64_t notBefore,
                          const std::function<bool()>& stop, FirstParentChain& chain,
                          std::string& error);

    // Where the repository keeps replacements that git follows and this
    // reader does not, each as "<where> holds <what>": replace refs
    // ("refs/replace/ holds replacements (git replace)", unless
    // GIT_NO_REPLACE_OBJECTS or core.useReplaceRefs turns them off, under
    // GIT_REPLACE_REF_BASE when set) and grafts ("info/grafts holds grafts",
    // or the file GIT_GRAFT_FILE names). Empty when there are none.
    std::vector<std::string> replacementsNotFollowed();

    // The names of the tags on each commit (raw id), annotated tags peeled.
    bool tagsByCommit(std::unordered_map<std::string, std::vector<std::string>>& tags,
                      std::string& error);

    // Appends the files whose ids differ between two trees (raw ids; empty:
    // the empty tree) to `changes`, entering only subtrees whose ids differ.
    // False with a reason naming a tree that cannot be read.
    bool compareTrees(const std::string& oldTree, const std::string& newTree,
                      std::vector<TreeChange>& changes, std::string& error);

    // The submodules (gitlinks) of the tree `tree` (raw id), as paths from
    // its root, each met where the walk enters it: a subtree is entered,
    // and a submodule taken, when `enter` holds for its name and path.
    // Subtrees holding none are read once however often they are shared.
    // False with a reason naming a tree that cannot be read.
    bool submodules(const std::string& tree,
                    const std::function<bool(std::string_view name, std::string_view path)>& enter,
                    std::vector<std::string>& paths, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// 40 hexadecimal digits of a raw id.
std::string hexId(std::string_view raw);

}  // namespace kwelt::platform
