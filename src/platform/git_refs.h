// What a repository offers to compare: its tags, branches and recent commits,
// each with the commit it names, its date and subject (libgit2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwelt::platform {

struct RevisionChoice {
    enum class Kind { tag, branch, commit };
    Kind kind = Kind::commit;
    std::string name;       // "v1.2", "main", or the commit's abbreviated id
    std::string commit;     // the full id of the commit it names
    std::int64_t time = 0;  // the commit's committer date, seconds since 1970 (UTC)
    std::string subject;    // the first line of the commit's message
};

// Tags (newest first), local branches, then the `recent` newest commits of
// HEAD's first-parent chain, of the repository `folder` is in. False with a
// reason in `error` when there is none or it cannot be read.
bool revisionChoices(const std::string& folder, std::size_t recent,
                     std::vector<RevisionChoice>& choices, std::string& error);

// The top of the work tree of the repository `folder` is in; empty for a
// bare repository. False with a reason when there is none.
bool workTreeOf(const std::string& folder, std::string& top, std::string& error);

}  // namespace kwelt::platform
