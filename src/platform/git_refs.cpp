/*
 * Opens the repository around a folder through libgit2 to find its work tree or to list the
 * revisions it offers. Each public call holds its own Repository, whose destructor frees the
 * handle on every return path. Tags and branches from the reference iterator and ids from the
 * revision walk all go through describe, which fills in commit, time and subject; what it cannot
 * describe is left out of the list. Only a failed open makes either call return false.
 */
#include "platform/git_refs.h"

#include "platform/git_library.h"

#include <algorithm>

namespace kwelt::platform {

namespace {

// The repository a folder is in, open for one call. libgit2 stays
// initialised for the process once loaded (git_library.cpp), so no call
// pairs an init with a shutdown of its own.
struct Repository {
    const GitLibrary* lib = nullptr;
    git_repository* repo = nullptr;

    Repository() = default;
    // A copy would free the same handle a second time.
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;
    ~Repository() {
        // open sets repo only after lib was found, so a repo that is not null implies a usable
        // lib.
        if (repo != nullptr) lib->repository_free(repo);
    }

    // False with a reason in `error`.
    bool open(const std::string& folder, std::string& error) {
        lib = gitLibrary(error);
        if (lib == nullptr) return false;
        repo = openRepository(*lib, folder, error);
        return repo != nullptr;
    }
};

std::string idText(const GitLibrary* lib, const git_oid* id) {
    // One char per hexadecimal digit, plus the closing NUL.
    char text[GIT_OID_HEXSZ + 1];
    lib->oid_tostr(text, sizeof text, id);
    return text;
}

// The commit `object` names (peeling tags), described; false when it names none.
bool describe(const Repository& r, const git_oid* target, RevisionChoice& choice) {
    const GitLibrary* lib = r.lib;
    git_repository* repo = r.repo;
    git_object* object = nullptr;
    if (lib->object_lookup(&object, repo, target, GIT_OBJECT_ANY) != 0) return false;
    git_object* peeled = nullptr;
    const bool ok = lib->object_peel(&peeled, object, GIT_OBJECT_COMMIT) == 0;
    // Peeling yields an object of its own, so the first is freed whether or not that worked.
    lib->object_free(object);
    if (!ok) return false;
    auto* commit = reinterpret_cast<git_commit*>(peeled);
    choice.commit = idText(lib, lib->commit_id(commit));
    choice.time = static_cast<std::int64_t>(lib->commit_time(commit));
    const char* summary = lib->commit_summary(commit);
    // The summary belongs to the commit, so it is copied before the free below; null becomes an
    // empty subject.
    choice.subject = summary != nullptr ? summary : "";
    lib->object_free(peeled);
    return true;
}

}  // namespace

bool workTreeOf(const std::string& folder, std::string& top, std::string& error) {
    Repository r;
    if (!r.open(folder, error)) return false;
    const char* workdir = r.lib->repository_workdir(r.repo);
    top = workdir != nullptr ? workdir : "";
    // "/src/app/" becomes "/src/app", while "/" alone stays as it is.
    if (top.size() > 1 && top.back() == '/') top.pop_back();
    return true;
}

bool revisionChoices(const std::string& folder, std::size_t recent,
                     std::vector<RevisionChoice>& choices, std::string& error) {
    Repository r;
    if (!r.open(folder, error)) return false;
    const GitLibrary* lib = r.lib;
    git_repository* repo = r.repo;

    std::vector<RevisionChoice> tags, branches;
    git_reference_iterator* it = nullptr;
    if (lib->reference_iterator_new(&it, repo) == 0) {
        git_reference* ref = nullptr;
        while (lib->reference_next(&ref, it) == 0) {
            RevisionChoice choice;
            const bool tag = lib->reference_is_tag(ref) != 0;
            const bool branch = lib->reference_is_branch(ref) != 0;
            git_reference* resolved = nullptr;
            // A symbolic reference has no target id of its own, so the id comes from the resolved
            // one and the name from the reference as listed.
            if ((tag || branch) && lib->reference_resolve(&resolved, ref) == 0) {
                choice.kind = tag ? RevisionChoice::Kind::tag : RevisionChoice::Kind::branch;
                choice.name = lib->reference_shorthand(ref);
                // A tag on a tree or blob peels to no commit and is dropped here.
                if (describe(r, lib->reference_target(resolved), choice))
                    (tag ? tags : branches).push_back(choice);
                lib->reference_free(resolved);
            }
            lib->reference_free(ref);
        }
        lib->reference_iterator_free(it);
    }
    // Equal times keep the iterator's order; branches are not sorted.
    std::stable_sort(
        tags.begin(), tags.end(),
        [](const RevisionChoice& a, const RevisionChoice& b) { return a.time > b.time; });
    choices.insert(choices.end(), tags.begin(), tags.end());
    choices.insert(choices.end(), branches.begin(), branches.end());

    git_revwalk* walk = nullptr;
    if (lib->revwalk_new(&walk, repo) == 0) {
        lib->revwalk_simplify_first_parent(walk);
        // With no commit on HEAD yet this fails, and the tags and branches found still count as
        // success.
        if (lib->revwalk_push_head(walk) == 0) {
            git_oid id;
            for (std::size_t n = 0; n < recent && lib->revwalk_next(&id, walk) == 0; ++n) {
                RevisionChoice choice;
                choice.kind = RevisionChoice::Kind::commit;
                if (!describe(r, &id, choice)) continue;
                choice.name = choice.commit.substr(0, 10);
                choices.push_back(choice);
            }
        }
        lib->revwalk_free(walk);
    }
    return true;
}

}  // namespace kwelt::platform
