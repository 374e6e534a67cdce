// The user's folder for files a program may rebuild at any time, and the
// reading and writing of those files.
//
// Whoever may write in a folder can put a file or a link of theirs where a
// program's file goes. So a cache folder is used only when it is private:
// the user's own (links to it followed), and writable by neither its group
// nor others. Each read and write checks that again on the descriptor the
// file is reached through, never follows a link of the file's name, and a
// write replaces the file by a rename in that folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kwelt::platform {

// $XDG_CACHE_HOME/<name> (or ~/.cache/<name> when it is unset or not an
// absolute path), made with its parents when missing, the last one 0700.
// False with a reason in `error`, also when the folder is not private.
bool userCacheFolder(const std::string& name, std::string& folder, std::string& error);

enum class CacheFileRead {
    read,     // `bytes` holds the file
    missing,  // there is no such file
    refused,  // there is one, but it is not to be read; `reason` says why
};

// Reads the file `path` whole when its folder is private, it is a regular
// file of the user's (not a link) and `wanted(size)` says its size is one to
// read. Refused when any of that fails, and when the file cannot be read or
// held in memory; `bytes` is then empty.
CacheFileRead readCacheFile(const std::string& path,
                            const std::function<bool(std::uint64_t size)>& wanted,
                            std::string& bytes, std::string& reason);

// Puts `bytes` in place as the file `path` of a private folder, readable by
// the user only: written to a new file beside it, synced, and renamed over
// it, so that a link of that name is replaced (its target left alone), and a
// failure leaves the old file as it was. False with a reason.
bool writeCacheFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace kwelt::platform
