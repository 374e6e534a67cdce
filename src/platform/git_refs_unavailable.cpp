// The repository's revisions in a build without libgit2 (the Windows build).
#include "platform/git_refs.h"

namespace kwelt::platform {

bool revisionChoices(const std::string&, std::size_t, std::vector<RevisionChoice>&,
                     std::string& error) {
    error = "this build reads no git repositories (built without libgit2)";
    return false;
}

bool workTreeOf(const std::string&, std::string&, std::string& error) {
    error = "this build reads no git repositories (built without libgit2)";
    return false;
}

}  // namespace kwelt::platform
