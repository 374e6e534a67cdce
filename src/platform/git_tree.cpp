#include "platform/git_tree.h"

#include "platform/git_library.h"

namespace kwelt::platform {

namespace {

std::string lastError(const GitLibrary& git, const std::string& what) {
    const git_error* e = git.error_last();
    return what + (e != nullptr && e->message != nullptr ? std::string(": ") + e->message : "");
}

}  // namespace

struct GitRepository::Impl {
    const GitLibrary* git = nullptr;
    std::string loadError;
    git_repository* repo = nullptr;

    // A tree nested deeper than this is no source tree; recursion stays
    // bounded and the message says where.
    static constexpr std::size_t kMaxDepth = 1024;

    // False with a reason naming the subtree that cannot be read: a tree
    // missing from the repository must not make its files vanish from one
    // side of a diff without a word.
    bool expand(git_tree* tree, const std::string& prefix, const GitRepository::Enter& enter,
                std::vector<GitRepository::File>& files, std::size_t depth, std::string& error) {
        const std::size_t n = git->tree_entrycount(tree);
        for (std::size_t i = 0; i < n; ++i) {
            const git_tree_entry* e = git->tree_entry_byindex(tree, i);
            const char* name = git->tree_entry_name(e);
            const git_object_t type = git->tree_entry_type(e);
            if (type == GIT_OBJECT_BLOB) {
                const git_oid* id = git->tree_entry_id(e);
                files.push_back({prefix + name, std::string(reinterpret_cast<const char*>(id->id),
                                                            GIT_OID_RAWSZ)});
                continue;
            }
            if (type != GIT_OBJECT_TREE || !enter || !enter(name, prefix + name)) continue;
            if (depth >= kMaxDepth) {
                error = "the tree is nested more than " + std::to_string(kMaxDepth) +
                        " folders deep at '" + prefix + name + "'";
                return false;
            }
            git_tree* sub = nullptr;
            if (git->tree_lookup(&sub, repo, git->tree_entry_id(e)) != 0) {
                char id[GIT_OID_HEXSZ + 1];
                git->oid_tostr(id, sizeof id, git->tree_entry_id(e));
                error =
                    lastError(*git, "cannot read the tree of '" + prefix + name + "' (" + id + ")");
                return false;
            }
            const bool read = expand(sub, prefix + name + "/", enter, files, depth + 1, error);
            git->tree_free(sub);
            if (!read) return false;
        }
        return true;
    }
};

GitRepository::GitRepository() : impl_(std::make_unique<Impl>()) {
    impl_->git = gitLibrary(impl_->loadError);
    if (impl_->git != nullptr) impl_->git->libgit2_init();
}

GitRepository::~GitRepository() {
    if (impl_->git == nullptr) return;
    if (impl_->repo != nullptr) impl_->git->repository_free(impl_->repo);
    impl_->git->libgit2_shutdown();
}

bool GitRepository::available(std::string& error) { return gitLibrary(error) != nullptr; }

bool GitRepository::open(const std::string& path, std::string& error) {
    if (impl_->git == nullptr) {
        error = impl_->loadError;
        return false;
    }
    if (impl_->git->repository_open_ext(&impl_->repo, path.c_str(), 0, nullptr) != 0) {
        impl_->repo = nullptr;
        error = lastError(*impl_->git, "not in a git repository");
        return false;
    }
    return true;
}

bool GitRepository::listFiles(const std::string& revision, const Enter& enter,
                              std::vector<File>& files, std::string& error) {
    // Peeled here rather than with "^{tree}": in "REV:path" the path runs to
    // the end, so a suffix would be taken as part of it.
    git_object* named = nullptr;
    git_object* tree = nullptr;
    const bool found = impl_->repo != nullptr &&
                       impl_->git->revparse_single(&named, impl_->repo, revision.c_str()) == 0 &&
                       impl_->git->object_peel(&tree, named, GIT_OBJECT_TREE) == 0;
    if (named != nullptr) impl_->git->object_free(named);
    if (!found) {
        // libgit2's own reason: a damaged pack is not an unknown name.
        error = impl_->git != nullptr
                    ? lastError(*impl_->git, "unknown revision '" + revision + "'")
                    : "unknown revision '" + revision + "'";
        return false;
    }
    const bool read = impl_->expand(reinterpret_cast<git_tree*>(tree), "", enter, files, 0, error);
    impl_->git->object_free(tree);
    return read;
}

bool GitRepository::describe(const std::string& revision, Commit& commit, std::string& error) {
    commit = {};
    git_object* named = nullptr;
    if (impl_->repo == nullptr ||
        impl_->git->revparse_single(&named, impl_->repo, revision.c_str()) != 0) {
        error = impl_->git != nullptr
                    ? lastError(*impl_->git, "unknown revision '" + revision + "'")
                    : "unknown revision '" + revision + "'";
        return false;
    }
    git_object* peeled = nullptr;
    if (impl_->git->object_peel(&peeled, named, GIT_OBJECT_COMMIT) == 0) {
        const git_commit* c = reinterpret_cast<const git_commit*>(peeled);
        char id[GIT_OID_HEXSZ + 1];
        impl_->git->oid_tostr(id, sizeof id, impl_->git->commit_id(c));
        commit.id = id;
        commit.time = impl_->git->commit_time(c);
        commit.offsetMinutes = impl_->git->commit_time_offset(c);
        impl_->git->object_free(peeled);
    }
    impl_->git->object_free(named);
    return true;
}

bool GitRepository::read(const std::string& id, std::string& bytes, std::string& error) {
    if (impl_->repo == nullptr) {
        error = impl_->git == nullptr ? impl_->loadError : "no repository is open";
        return false;
    }
    const GitLibrary& git = *impl_->git;
    git_oid oid;
    git.oid_fromraw(&oid, reinterpret_cast<const unsigned char*>(id.data()));
    git_blob* blob = nullptr;
    if (git.blob_lookup(&blob, impl_->repo, &oid) != 0) {
        error = lastError(git, "cannot read a blob");
        return false;
    }
    bytes.assign(static_cast<const char*>(git.blob_rawcontent(blob)),
                 static_cast<std::size_t>(git.blob_rawsize(blob)));
    git.blob_free(blob);
    return true;
}

}  // namespace kwelt::platform
