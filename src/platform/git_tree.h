// Reading two versions of a tree from a git repository's objects (libgit2):
// the files of a revision and their bytes, nothing checked out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt::platform {

class GitRepository {
public:
    GitRepository();
    ~GitRepository();
    GitRepository(const GitRepository&) = delete;
    GitRepository& operator=(const GitRepository&) = delete;

    // Opens the repository `path` is in (searched upward). False with a
    // reason in `error`.
    bool open(const std::string& path, std::string& error);

    // The files of `revision`'s tree that the masks (a split mask list) select, the way a
    // folder is expanded: with `recursive`, subfolders first (depth first,
    // hidden ones left out), then the folder's own files mask by mask. Paths
    // are relative to the tree's root; ids[i] names paths[i]'s contents.
    // An entry for which `leaveOut(name, relativePath)` holds is passed over,
    // a tree so too without being entered (the way --exclude leaves folders).
    // False with a reason in `error` for a revision git does not know.
    using LeaveOut = std::function<bool(std::string_view name, std::string_view relativePath)>;
    bool listFiles(const std::string& revision, const std::vector<std::string>& masks,
                   bool recursive, const LeaveOut& leaveOut, std::vector<std::string>& paths,
                   std::vector<std::string>& ids, std::string& error);

    // The bytes of a listed file. False with a reason in `error`.
    bool read(const std::string& id, std::string& bytes, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kwelt::platform
