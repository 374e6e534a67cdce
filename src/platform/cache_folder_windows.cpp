#include "platform/cache_folder.h"

namespace kwelt::platform {

// The Windows build reads no repository histories, the only user of a cache.
bool userCacheFolder(const std::string&, std::string&, std::string& error) {
    error = "this build keeps no cache";
    return false;
}

}  // namespace kwelt::platform
