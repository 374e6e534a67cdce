#include "platform/git_tree.h"

#include <git2.h>

namespace kwelt::platform {

namespace {

std::string lastError(const std::string& what) {
    const git_error* e = git_error_last();
    return what + (e != nullptr && e->message != nullptr ? std::string(": ") + e->message : "");
}

}  // namespace

struct GitRepository::Impl {
    git_repository* repo = nullptr;

    void expand(git_tree* tree, const std::string& prefix, const GitRepository::Enter& enter,
                std::vector<GitRepository::File>& files) {
        const std::size_t n = git_tree_entrycount(tree);
        for (std::size_t i = 0; i < n; ++i) {
            const git_tree_entry* e = git_tree_entry_byindex(tree, i);
            const char* name = git_tree_entry_name(e);
            const git_object_t type = git_tree_entry_type(e);
            if (type == GIT_OBJECT_BLOB) {
                const git_oid* id = git_tree_entry_id(e);
                files.push_back({prefix + name, std::string(reinterpret_cast<const char*>(id->id),
                                                            GIT_OID_RAWSZ)});
                continue;
            }
            if (type != GIT_OBJECT_TREE || !enter || !enter(name, prefix + name)) continue;
            git_tree* sub = nullptr;
            if (git_tree_lookup(&sub, repo, git_tree_entry_id(e)) != 0) continue;
            expand(sub, prefix + name + "/", enter, files);
            git_tree_free(sub);
        }
    }
};

GitRepository::GitRepository() : impl_(std::make_unique<Impl>()) { git_libgit2_init(); }

GitRepository::~GitRepository() {
    if (impl_->repo != nullptr) git_repository_free(impl_->repo);
    git_libgit2_shutdown();
}

bool GitRepository::open(const std::string& path, std::string& error) {
    if (git_repository_open_ext(&impl_->repo, path.c_str(), 0, nullptr) != 0) {
        impl_->repo = nullptr;
        error = lastError("not in a git repository");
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
                       git_revparse_single(&named, impl_->repo, revision.c_str()) == 0 &&
                       git_object_peel(&tree, named, GIT_OBJECT_TREE) == 0;
    git_object_free(named);
    if (!found) {
        error = "unknown revision '" + revision + "'";
        return false;
    }
    impl_->expand(reinterpret_cast<git_tree*>(tree), "", enter, files);
    git_object_free(tree);
    return true;
}

bool GitRepository::read(const std::string& id, std::string& bytes, std::string& error) {
    git_oid oid;
    git_oid_fromraw(&oid, reinterpret_cast<const unsigned char*>(id.data()));
    git_blob* blob = nullptr;
    if (git_blob_lookup(&blob, impl_->repo, &oid) != 0) {
        error = lastError("cannot read a blob");
        return false;
    }
    bytes.assign(static_cast<const char*>(git_blob_rawcontent(blob)),
                 static_cast<std::size_t>(git_blob_rawsize(blob)));
    git_blob_free(blob);
    return true;
}

}  // namespace kwelt::platform
