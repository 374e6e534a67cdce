/*
 * Chooses a folder from the environment's texts without touching the disk, then creates it level
 * by level and enters it; an empty choice is refused with ENOENT.
 */
#include "platform/start_folder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace kwelt::platform {

std::string configFolderFrom(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome) + "/kwelt";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/kwelt";
    return {};
}

std::string configFolder() {
    return configFolderFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

bool enterFolderCreatingIt(const std::string& folder, int& reason) {
    if (folder.empty() || folder[0] != '/') {
        reason = ENOENT;
        return false;
    }
    // Each folder on the way, from the top; one that is there already is fine.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        // For "/a/b" this gives "/a", then the whole "/a/b" once slash is npos.
        const std::string part = folder.substr(0, slash);
        // EEXIST also covers a plain file of that name; the next mkdir or the chdir then fails
        // with ENOTDIR.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = errno;
            return false;
        }
        if (slash == std::string::npos) break;
    }
    if (::chdir(folder.c_str()) != 0) {
        reason = errno;
        return false;
    }
    return true;
}

}  // namespace kwelt::platform
