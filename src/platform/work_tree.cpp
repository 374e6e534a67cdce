/*
 * Resolves symbolic links first, so that climbing by parent_path follows the real folders, up to
 * the nearest one holding ".git".
 */
#include "platform/work_tree.h"

#include <filesystem>
#include <system_error>

namespace kwelt::platform {

bool workTreePrefix(const std::string& folder, std::string& prefix, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path real = fs::canonical(fs::path(folder), ec);
    if (ec) {
        error = "cannot resolve '" + folder + "': " + ec.message();
        return false;
    }
    for (fs::path top = real;; top = top.parent_path()) {
        // An error here counts as not found, and the climb goes on.
        if (fs::exists(top / ".git", ec)) {
            const fs::path below = real.lexically_relative(top);
            // At the top itself the relative path is ".", which becomes the empty text.
            prefix = below == "." ? std::string() : below.generic_string();
            return true;
        }
        if (top == top.root_path() || top.parent_path() == top) break;
    }
    error = "'" + folder + "' is not in a git work tree";
    return false;
}

}  // namespace kwelt::platform
