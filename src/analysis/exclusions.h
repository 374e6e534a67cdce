// Globs that leave files and folders out of a folder expansion (kwelt-count's
// --exclude), the way the other line counters take them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwelt {

// A glob is matched against an entry's name and against its path relative to
// the folder target ("lib/gen", "/"-joined, no leading "./"). "*", "?" and
// "[...]" work as in the shell and never match "/", so a glob without "/"
// picks names at any depth and a glob with "/" picks one relative path.
// Matching is exact in letter case, as Linux names are. A trailing "/" is
// dropped ("build/" is "build").
class Exclusions {
public:
    Exclusions() = default;
    explicit Exclusions(const std::vector<std::string>& globs);

    bool empty() const { return globs_.empty(); }

    // Whether an entry called `name`, at `relativePath` below the target, is
    // left out. An excluded folder is not entered either.
    bool excludes(std::string_view name, std::string_view relativePath) const;

private:
    std::vector<std::string> globs_;
};

}  // namespace kwelt
