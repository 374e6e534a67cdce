#include "platform/git_refs.h"

#include <git2.h>

#include <algorithm>
#include <memory>

namespace kwelt::platform {

namespace {

struct Library {
    Library() { git_libgit2_init(); }
    ~Library() { git_libgit2_shutdown(); }
};

std::string reason(const std::string& what) {
    const git_error* e = git_error_last();
    return what + (e != nullptr && e->message != nullptr ? std::string(": ") + e->message : "");
}

std::string idText(const git_oid* id) {
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, id);
    return text;
}

// The commit `object` names (peeling tags), described; false when it names none.
bool describe(git_repository* repo, const git_oid* target, RevisionChoice& choice) {
    git_object* object = nullptr;
    if (git_object_lookup(&object, repo, target, GIT_OBJECT_ANY) != 0) return false;
    git_object* peeled = nullptr;
    const bool ok = git_object_peel(&peeled, object, GIT_OBJECT_COMMIT) == 0;
    git_object_free(object);
    if (!ok) return false;
    auto* commit = reinterpret_cast<git_commit*>(peeled);
    choice.commit = idText(git_commit_id(commit));
    choice.time = static_cast<std::int64_t>(git_commit_time(commit));
    const char* summary = git_commit_summary(commit);
    choice.subject = summary != nullptr ? summary : "";
    git_object_free(peeled);
    return true;
}

}  // namespace

bool workTreeOf(const std::string& folder, std::string& top, std::string& error) {
    Library library;
    git_repository* repo = nullptr;
    if (git_repository_open_ext(&repo, folder.c_str(), 0, nullptr) != 0) {
        error = reason("'" + folder + "' is not in a git repository");
        return false;
    }
    const char* workdir = git_repository_workdir(repo);
    top = workdir != nullptr ? workdir : "";
    if (top.size() > 1 && top.back() == '/') top.pop_back();
    git_repository_free(repo);
    return true;
}

bool revisionChoices(const std::string& folder, std::size_t recent,
                     std::vector<RevisionChoice>& choices, std::string& error) {
    Library library;
    git_repository* repo = nullptr;
    if (git_repository_open_ext(&repo, folder.c_str(), 0, nullptr) != 0) {
        error = reason("'" + folder + "' is not in a git repository");
        return false;
    }
    std::unique_ptr<git_repository, void (*)(git_repository*)> owned(repo, git_repository_free);

    std::vector<RevisionChoice> tags, branches;
    git_reference_iterator* it = nullptr;
    if (git_reference_iterator_new(&it, repo) == 0) {
        git_reference* ref = nullptr;
        while (git_reference_next(&ref, it) == 0) {
            RevisionChoice choice;
            const bool tag = git_reference_is_tag(ref) != 0;
            const bool branch = git_reference_is_branch(ref) != 0;
            git_reference* resolved = nullptr;
            if ((tag || branch) && git_reference_resolve(&resolved, ref) == 0) {
                choice.kind = tag ? RevisionChoice::Kind::tag : RevisionChoice::Kind::branch;
                choice.name = git_reference_shorthand(ref);
                if (describe(repo, git_reference_target(resolved), choice))
                    (tag ? tags : branches).push_back(choice);
                git_reference_free(resolved);
            }
            git_reference_free(ref);
        }
        git_reference_iterator_free(it);
    }
    std::stable_sort(
        tags.begin(), tags.end(),
        [](const RevisionChoice& a, const RevisionChoice& b) { return a.time > b.time; });
    choices.insert(choices.end(), tags.begin(), tags.end());
    choices.insert(choices.end(), branches.begin(), branches.end());

    git_revwalk* walk = nullptr;
    if (git_revwalk_new(&walk, repo) == 0) {
        git_revwalk_simplify_first_parent(walk);
        if (git_revwalk_push_head(walk) == 0) {
            git_oid id;
            for (std::size_t n = 0; n < recent && git_revwalk_next(&id, walk) == 0; ++n) {
                RevisionChoice choice;
                choice.kind = RevisionChoice::Kind::commit;
                if (!describe(repo, &id, choice)) continue;
                choice.name = choice.commit.substr(0, 10);
                choices.push_back(choice);
            }
        }
        git_revwalk_free(walk);
    }
    return true;
}

}  // namespace kwelt::platform
