// The user's folder for files a program may rebuild at any time.
#pragma once

#include <string>

namespace kwelt::platform {

// $XDG_CACHE_HOME/<name> (or ~/.cache/<name> when it is unset or not an
// absolute path), made with its parents when missing, private to the user.
// False with a reason in `error`.
bool userCacheFolder(const std::string& name, std::string& folder, std::string& error);

}  // namespace kwelt::platform
