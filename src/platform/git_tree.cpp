#include "platform/git_tree.h"

#include <cstring>

#include "platform/git_library.h"
#include "platform/git_loose_objects.h"

namespace kwelt::platform {

namespace {

std::string lastError(const GitLibrary& git, const std::string& what) {
    const git_error* e = git.error_last();
    return what + (e != nullptr && e->message != nullptr ? std::string(": ") + e->message : "");
}

}  // namespace

struct GitRepository::Impl {
    // A listed file's id as libgit2 takes it; false, with the reason, when no
    // repository is open.
    bool objectId(const std::string& id, git_oid& oid, std::string& error) const {
        if (repo == nullptr) {
            error = git == nullptr ? loadError : "no repository is open";
            return false;
        }
        git->oid_fromraw(&oid, reinterpret_cast<const unsigned char*>(id.data()));
        return true;
    }

    // Why `revision` gave no object (libgit2's `status`): a damaged pack is
    // not an unknown name, and a damaged object is no name at all.
    std::string revisionError(int status, const std::string& revision) const {
        return git != nullptr ? platform::revisionError(*git, status, revision)
                              : "unknown revision '" + revision + "'";
    }

    const GitLibrary* git = nullptr;
    std::string loadError;
    git_repository* repo = nullptr;
    std::vector<std::string> looseFolders;  // found on the first streamed read

    // A tree nested deeper than this is no source tree; recursion stays
    // bounded and the message says where.
    static constexpr std::size_t kMaxDepth = 1024;

    // Files and folders entered by the listing under way, and its bound.
    std::uint64_t listed = 0;
    std::uint64_t mostPaths = 0;

    bool tooMany(const std::string& path, std::string& error) {
        if (++listed <= mostPaths) return false;
        error = "the tree holds more than " + std::to_string(mostPaths) +
                " files and folders (trees shared by id count again at every place); "
                "refused at '" +
                path + "'";
        return true;
    }

    // Walks `tree` with `path` (its place, "" or ending in '/') as one buffer
    // grown and cut back, so memory is linear in the depth. With `files`
    // null it only counts, so a tree past the bound is refused before
    // anything is kept of it. False with a reason naming the subtree that
    // cannot be read: a tree missing from the repository must not make its
    // files vanish from one side of a diff without a word.
    bool expand(git_tree* tree, std::string& path, const GitRepository::Enter& enter,
                std::vector<GitRepository::File>* files, std::size_t depth, std::string& error) {
        const std::size_t at = path.size();
        const std::size_t n = git->tree_entrycount(tree);
        for (std::size_t i = 0; i < n; ++i) {
            const git_tree_entry* e = git->tree_entry_byindex(tree, i);
            const git_object_t type = git->tree_entry_type(e);
            if (type != GIT_OBJECT_BLOB && type != GIT_OBJECT_TREE) continue;
            const char* name = git->tree_entry_name(e);
            path.resize(at);
            path += name;
            if (type == GIT_OBJECT_BLOB) {
                if (tooMany(path, error)) return false;
                if (files != nullptr) {
                    const git_oid* id = git->tree_entry_id(e);
                    files->push_back(
                        {path, std::string(reinterpret_cast<const char*>(id->id), GIT_OID_RAWSZ)});
                }
                continue;
            }
            if (!enter || !enter(name, path)) continue;
            if (tooMany(path + "/", error)) return false;
            if (depth >= kMaxDepth) {
                error = "the tree is nested more than " + std::to_string(kMaxDepth) +
                        " folders deep at '" + path + "'";
                return false;
            }
            git_tree* sub = nullptr;
            if (git->tree_lookup(&sub, repo, git->tree_entry_id(e)) != 0) {
                char id[GIT_OID_HEXSZ + 1];
                git->oid_tostr(id, sizeof id, git->tree_entry_id(e));
                error = lastError(*git, "cannot read the tree of '" + path + "' (" + id + ")");
                return false;
            }
            path += '/';
            const bool read = expand(sub, path, enter, files, depth + 1, error);
            git->tree_free(sub);
            if (!read) return false;
        }
        path.resize(at);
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
    const int status = impl_->git->repository_open_ext(&impl_->repo, path.c_str(), 0, nullptr);
    if (status != 0) {
        impl_->repo = nullptr;
        error = openError(*impl_->git, status, path);
        return false;
    }
    if (!checkLooseObjects(*impl_->git, impl_->repo, error)) {
        impl_->git->repository_free(impl_->repo);
        impl_->repo = nullptr;
        return false;
    }
    return true;
}

bool GitRepository::listFiles(const std::string& revision, const Enter& enter,
                              std::vector<File>& files, std::string& error,
                              std::uint64_t mostPaths) {
    // Peeled here rather than with "^{tree}": in "REV:path" the path runs to
    // the end, so a suffix would be taken as part of it.
    git_object* named = nullptr;
    git_object* tree = nullptr;
    int status = impl_->repo != nullptr
                     ? impl_->git->revparse_single(&named, impl_->repo, revision.c_str())
                     : GIT_ENOTFOUND;
    if (status == 0) status = impl_->git->object_peel(&tree, named, GIT_OBJECT_TREE);
    if (named != nullptr) impl_->git->object_free(named);
    if (status != 0) {
        error = impl_->revisionError(status, revision);
        return false;
    }
    // Counted first, kept second: a refused tree never fills memory. The
    // second walk finds the small trees in libgit2's cache and reads the
    // large ones again, a small cost beside reading the files.
    auto* root = reinterpret_cast<git_tree*>(tree);
    std::string path;
    impl_->mostPaths = mostPaths;
    impl_->listed = 0;
    bool read = impl_->expand(root, path, enter, nullptr, 0, error);
    if (read) {
        files.reserve(files.size() + impl_->listed);
        impl_->listed = 0;
        read = impl_->expand(root, path, enter, &files, 0, error);
    }
    impl_->git->object_free(tree);
    return read;
}

bool GitRepository::describe(const std::string& revision, Commit& commit, std::string& error) {
    commit = {};
    git_object* named = nullptr;
    const int status = impl_->repo != nullptr
                           ? impl_->git->revparse_single(&named, impl_->repo, revision.c_str())
                           : GIT_ENOTFOUND;
    if (status != 0) {
        error = impl_->revisionError(status, revision);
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
    git_oid oid;
    if (!impl_->objectId(id, oid, error)) return false;
    const GitLibrary& git = *impl_->git;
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

bool GitRepository::size(const std::string& id, std::uint64_t& bytes, std::string& error) {
    git_oid oid;
    if (!impl_->objectId(id, oid, error)) return false;
    const GitLibrary& git = *impl_->git;
    git_odb* odb = nullptr;
    std::size_t length = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    const bool found = git.repository_odb(&odb, impl_->repo) == 0 &&
                       git.odb_read_header(&length, &type, odb, &oid) == 0;
    if (odb != nullptr) git.odb_free(odb);
    if (!found) {
        error = lastError(git, "cannot read a blob");
        return false;
    }
    bytes = length;
    return true;
}

bool GitRepository::stream(const std::string& id,
                           const std::function<void(const char*, std::size_t)>& take,
                           std::string& error) {
    git_oid oid;
    if (!impl_->objectId(id, oid, error)) return false;
    const GitLibrary& git = *impl_->git;
    char hex[GIT_OID_HEXSZ + 1];
    git.oid_tostr(hex, sizeof hex, &oid);
    struct Forward final : LooseInflater::Handler {
        const std::function<void(const char*, std::size_t)>* take;
        bool header(std::string_view type, std::uint64_t, std::string& why) override {
            if (type == "blob") return true;
            why = "not a blob";
            return false;
        }
        void body(const char* data, std::size_t size) override { (*take)(data, size); }
    } forward;
    forward.take = &take;
    if (impl_->looseFolders.empty()) impl_->looseFolders = looseObjectFolders(git, impl_->repo);
    std::string why;
    switch (readLooseObject(impl_->looseFolders, hex, forward, why)) {
        case LooseRead::ok: return true;
        case LooseRead::damaged:
            error = std::string("cannot read a blob: corrupt loose object ") + hex + ": " + why;
            return false;
        case LooseRead::absent: break;
    }
    // Packed: libgit2 reads it whole, and only once.
    git_blob* blob = nullptr;
    if (git.blob_lookup(&blob, impl_->repo, &oid) != 0) {
        error = lastError(git, "cannot read a blob");
        return false;
    }
    take(static_cast<const char*>(git.blob_rawcontent(blob)),
         static_cast<std::size_t>(git.blob_rawsize(blob)));
    git.blob_free(blob);
    return true;
}

bool GitRepository::sameAsFile(const std::string& id, const std::string& path, bool& same,
                               std::string& error) {
    if (impl_->repo == nullptr) {
        error = impl_->git == nullptr ? impl_->loadError : "no repository is open";
        return false;
    }
    const GitLibrary& git = *impl_->git;
    git_oid hashed;
    if (git.odb_hashfile(&hashed, path.c_str(), GIT_OBJECT_BLOB) != 0) {
        error = lastError(git, "cannot read '" + path + "'");
        return false;
    }
    same = id.size() == GIT_OID_RAWSZ && std::memcmp(hashed.id, id.data(), GIT_OID_RAWSZ) == 0;
    return true;
}

}  // namespace kwelt::platform
