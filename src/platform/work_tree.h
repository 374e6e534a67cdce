// Where a folder lies in the work tree of the git repository around it, found
// as git finds a repository: upwards from the folder, to the first folder
// holding ".git" (a folder, or the file a worktree or submodule has).
#pragma once

#include <string>

namespace kwelt::platform {

// The folder's path below the top of its work tree ("src/lib", "/"-joined,
// empty at the top). False with a reason in `error` when the folder cannot be
// resolved or no folder above it holds ".git".
bool workTreePrefix(const std::string& folder, std::string& prefix, std::string& error);

}  // namespace kwelt::platform
