// The working directory on Windows, for what the command line compares from
// (--compare). The browsing panel's other calls are Linux-only.
#include <windows.h>

#include "platform/file_system.h"

namespace kwelt::platform {

std::string currentDirectory() {
    const DWORD size = ::GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return {};
    std::string folder(size, '\0');
    const DWORD length = ::GetCurrentDirectoryA(size, folder.data());
    if (length == 0 || length >= size) return {};
    folder.resize(length);
    return folder;
}

// libgit2 checks a repository's owner itself on Windows (GIT_EOWNER).
bool ownedByAnotherUser(const std::string&) { return false; }

}  // namespace kwelt::platform
