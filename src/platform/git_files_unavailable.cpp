// What git tracks, in a build without libgit2 (the Windows build: Debian has
// no libgit2 built for it): every folder is refused with the reason.
#include "platform/git_files.h"

namespace kwelt::platform {

bool trackedFiles(const std::string& folder, std::vector<std::string>&, std::string& error) {
    error = "cannot use --git for '" + folder +
            "': this build of kwelt-count reads no git repositories (built without libgit2)";
    return false;
}

}  // namespace kwelt::platform
