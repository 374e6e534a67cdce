#include "platform/cache_folder.h"

namespace kwelt::platform {

// The Windows build reads no repository histories, the only user of a cache.
bool userCacheFolder(const std::string&, std::string&, std::string& error) {
    error = "this build keeps no cache";
    return false;
}

CacheFileRead readCacheFile(const std::string&, const std::function<bool(std::uint64_t)>&,
                            std::string& bytes, std::string&) {
    bytes.clear();
    return CacheFileRead::missing;
}

bool writeCacheFile(const std::string&, std::string_view, std::string& error) {
    error = "this build keeps no cache";
    return false;
}

}  // namespace kwelt::platform
