// The history of a repository in a build without libgit2 (the Windows build).
#include "platform/git_history.h"

namespace kwelt::platform {

namespace {
// Shared by the methods below that can report an error, so a caller sees the same reason whichever
// it calls.
constexpr const char* kNoGit = "this build reads no git repositories (built without libgit2)";
}  // namespace

// Empty, but it has to be a complete type before the destructor below, where the unique_ptr member
// is destroyed.
struct GitHistory::Impl {};

// The pointer to Impl stays null here, so no method below may use it.
GitHistory::GitHistory() = default;
GitHistory::~GitHistory() = default;

bool GitHistory::open(const std::string&, std::string& error) {
    error = kNoGit;
    return false;
}
// These have no way to report an error and return empty values instead.
std::string GitHistory::workTree() const { return {}; }
std::string GitHistory::gitFolder() const { return {}; }
bool GitHistory::firstParentChain(const std::string&, const std::string&, std::int64_t,
                                  const std::function<bool()>&, FirstParentChain&,
                                  std::string& error) {
    error = kNoGit;
    return false;
}
std::vector<std::string> GitHistory::replacementsNotFollowed() { return {}; }
bool GitHistory::tagsByCommit(std::unordered_map<std::string, std::vector<std::string>>&,
                              std::string& error) {
    error = kNoGit;
    return false;
}
// Refuses even two equal ids.
bool GitHistory::compareTrees(const std::string&, const std::string&, std::vector<TreeChange>&,
                              std::string& error) {
    error = kNoGit;
    return false;
}
bool GitHistory::submodules(const std::string&,
                            const std::function<bool(std::string_view, std::string_view)>&,
                            std::vector<std::string>&, std::string& error) {
    error = kNoGit;
    return false;
}

// Works in full, since it needs no repository. The cast keeps bytes above 127 from becoming
// negative indexes: 0xff gives "ff".
std::string hexId(std::string_view raw) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : raw) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

}  // namespace kwelt::platform
