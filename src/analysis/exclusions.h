// Globs that leave files and folders out of a folder expansion (kwelt-count's
// --exclude), the way the other line counters take them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt {

// A glob is matched against an entry's name and against its path relative to
// the folder target ("lib/gen", "/"-joined, no leading "./"). "*", "?" and
// "[...]" work as in the shell and never match "/", so a glob without "/"
// picks names at any depth and a glob with "/" picks one relative path.
// Matching is exact in letter case, as Linux names are. Written as a user
// means them: a trailing "/" is dropped ("build/" is "build"); a leading "./"
// or "/" ties the glob to the target's top ("./gen" is "gen" there and
// nowhere else); a leading "**/" lets it start at any depth ("**/gen" is
// "gen", "**/lib/gen" any "lib/gen").
//
// Which globs ever left something out is recorded (copies share the record,
// and threads may match at once), so that a glob that matched nothing, most
// often a mistyped one, can be named.
class Exclusions {
public:
    Exclusions() = default;
    explicit Exclusions(const std::vector<std::string>& globs);

    bool empty() const { return globs_.empty(); }

    // Whether an entry called `name`, at `relativePath` below the target, is
    // left out. An excluded folder is not entered either.
    bool excludes(std::string_view name, std::string_view relativePath) const;
    // The same question without a record: for looking at files no mask
    // selected, which a glob leaving them out has not left out of anything.
    bool wouldExclude(std::string_view name, std::string_view relativePath) const;

    // The same globs with a record of their own: for asking what another
    // choice would list without that counting as this run's matches.
    Exclusions unrecorded() const;

    // The globs, as given (those that name nothing, "" or ".", left out).
    std::vector<std::string> given() const;

    // The globs, as given, that have left nothing out so far.
    std::vector<std::string> unmatched() const;

private:
    struct Glob {
        std::string given;    // as the user wrote it
        std::string pattern;  // normalised
        bool onPath;          // matched against the relative path, not the name
        bool anyDepth;        // ... or against any of its tails
    };
    bool matches(const Glob& glob, std::string_view name, std::string_view relativePath) const;

    std::vector<Glob> globs_;
    std::shared_ptr<std::atomic<bool>[]> matched_;
};

}  // namespace kwelt
