#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/cache_folder.h"

namespace kwelt::platform {

bool userCacheFolder(const std::string& name, std::string& folder, std::string& error) {
    const char* xdg = ::getenv("XDG_CACHE_HOME");
    std::string base;
    // The base directory rules: a relative value is to be ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = ::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            error = "no cache folder: neither XDG_CACHE_HOME nor HOME is an absolute path";
            return false;
        }
        base = std::string(home) + "/.cache";
    }
    folder = base + "/" + name;
    // Each missing folder on the way, the last one private.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), at == folder.size() ? 0700 : 0755) != 0 && errno != EEXIST) {
            error = "cannot make the cache folder '" + part + "': " + ::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the cache folder '" + folder + "' is not a folder";
        return false;
    }
    return true;
}

}  // namespace kwelt::platform
