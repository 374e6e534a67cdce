// What git tracks, read from the repository's index through libgit2 (never by
// running git).
#pragma once

#include <string>
#include <vector>

namespace kwelt::platform {

// The files of the index of the repository that holds `folder` (found as git
// finds it, upwards from the folder) that lie below `folder`: their paths
// relative to it, "/"-joined, each once. Submodules (commits, not files) are
// left out. False with a reason naming `folder` in `error` when the folder is
// in no repository, in one without a work tree, or when libgit2 cannot read
// the repository (its own reason then) or cannot be loaded.
bool trackedFiles(const std::string& folder, std::vector<std::string>& relativePaths,
                  std::string& error);

}  // namespace kwelt::platform
