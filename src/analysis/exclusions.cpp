#include "analysis/exclusions.h"

#include <fnmatch.h>

namespace kwelt {

Exclusions::Exclusions(const std::vector<std::string>& globs) {
    for (std::string glob : globs) {
        while (glob.size() > 1 && glob.back() == '/') glob.pop_back();
        if (!glob.empty()) globs_.push_back(std::move(glob));
    }
}

bool Exclusions::excludes(std::string_view name, std::string_view relativePath) const {
    // fnmatch wants NUL-terminated texts; most globs hold no "/" and only ever
    // meet the name, which is short.
    const std::string nameText(name);
    std::string pathText;
    for (const std::string& glob : globs_) {
        if (glob.find('/') == std::string::npos) {
            if (::fnmatch(glob.c_str(), nameText.c_str(), FNM_PATHNAME) == 0) return true;
        } else {
            if (pathText.empty()) pathText.assign(relativePath);
            if (::fnmatch(glob.c_str(), pathText.c_str(), FNM_PATHNAME) == 0) return true;
        }
    }
    return false;
}

}  // namespace kwelt
