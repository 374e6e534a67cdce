#include "platform/git_refs.h"

#include "platform/git_library.h"

#include <algorithm>
#include <memory>

namespace kwelt::platform {

namespace {

struct Library {
    explicit Library(std::string& error) : git(gitLibrary(error)) {
        if (git != nullptr) git->libgit2_init();
    }
    ~Library() {
        if (git != nullptr) git->libgit2_shutdown();
    }
    const GitLibrary* git;
};

const GitLibrary* lib = nullptr;  // the loaded library, while a call runs

std::string reason(const std::string& what) {
    const git_error* e = lib->error_last();
    return what + (e != nullptr && e->message != nullptr ? std::string(": ") + e->message : "");
}

std::string idText(const git_oid* id) {
    char text[GIT_OID_HEXSZ + 1];
    lib->oid_tostr(text, sizeof text, id);
    return text;
}

// The commit `object` names (peeling tags), described; false when it names none.
bool describe(git_repository* repo, const git_oid* target, RevisionChoice& choice) {
    git_object* object = nullptr;
    if (lib->object_lookup(&object, repo, target, GIT_OBJECT_ANY) != 0) return false;
    git_object* peeled = nullptr;
    const bool ok = lib->object_peel(&peeled, object, GIT_OBJECT_COMMIT) == 0;
    lib->object_free(object);
    if (!ok) return false;
    auto* commit = reinterpret_cast<git_commit*>(peeled);
    choice.commit = idText(lib->commit_id(commit));
    choice.time = static_cast<std::int64_t>(lib->commit_time(commit));
    const char* summary = lib->commit_summary(commit);
    choice.subject = summary != nullptr ? summary : "";
    lib->object_free(peeled);
    return true;
}

}  // namespace

bool workTreeOf(const std::string& folder, std::string& top, std::string& error) {
    Library library(error);
    if (library.git == nullptr) return false;
    lib = library.git;
    git_repository* repo = nullptr;
    if (lib->repository_open_ext(&repo, folder.c_str(), 0, nullptr) != 0) {
        error = reason("'" + folder + "' is not in a git repository");
        return false;
    }
    const char* workdir = lib->repository_workdir(repo);
    top = workdir != nullptr ? workdir : "";
    if (top.size() > 1 && top.back() == '/') top.pop_back();
    lib->repository_free(repo);
    return true;
}

bool revisionChoices(const std::string& folder, std::size_t recent,
                     std::vector<RevisionChoice>& choices, std::string& error) {
    Library library(error);
    if (library.git == nullptr) return false;
    lib = library.git;
    git_repository* repo = nullptr;
    if (lib->repository_open_ext(&repo, folder.c_str(), 0, nullptr) != 0) {
        error = reason("'" + folder + "' is not in a git repository");
        return false;
    }
    struct Free {
        void operator()(git_repository* r) const { lib->repository_free(r); }
    };
    std::unique_ptr<git_repository, Free> owned(repo);

    std::vector<RevisionChoice> tags, branches;
    git_reference_iterator* it = nullptr;
    if (lib->reference_iterator_new(&it, repo) == 0) {
        git_reference* ref = nullptr;
        while (lib->reference_next(&ref, it) == 0) {
            RevisionChoice choice;
            const bool tag = lib->reference_is_tag(ref) != 0;
            const bool branch = lib->reference_is_branch(ref) != 0;
            git_reference* resolved = nullptr;
            if ((tag || branch) && lib->reference_resolve(&resolved, ref) == 0) {
                choice.kind = tag ? RevisionChoice::Kind::tag : RevisionChoice::Kind::branch;
                choice.name = lib->reference_shorthand(ref);
                if (describe(repo, lib->reference_target(resolved), choice))
                    (tag ? tags : branches).push_back(choice);
                lib->reference_free(resolved);
            }
            lib->reference_free(ref);
        }
        lib->reference_iterator_free(it);
    }
    std::stable_sort(
        tags.begin(), tags.end(),
        [](const RevisionChoice& a, const RevisionChoice& b) { return a.time > b.time; });
    choices.insert(choices.end(), tags.begin(), tags.end());
    choices.insert(choices.end(), branches.begin(), branches.end());

    git_revwalk* walk = nullptr;
    if (lib->revwalk_new(&walk, repo) == 0) {
        lib->revwalk_simplify_first_parent(walk);
        if (lib->revwalk_push_head(walk) == 0) {
            git_oid id;
            for (std::size_t n = 0; n < recent && lib->revwalk_next(&id, walk) == 0; ++n) {
                RevisionChoice choice;
                choice.kind = RevisionChoice::Kind::commit;
                if (!describe(repo, &id, choice)) continue;
                choice.name = choice.commit.substr(0, 10);
                choices.push_back(choice);
            }
        }
        lib->revwalk_free(walk);
    }
    return true;
}

}  // namespace kwelt::platform
