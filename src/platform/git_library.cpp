#include "platform/git_library.h"

#include <cstddef>

#include "platform/file_system.h"
#include "platform/loaded_library.h"

namespace kwelt::platform {

namespace {

using Loaded = LoadedFunctions<GitLibrary>;

// The soname of the headers built against, so the functions loaded are the
// ones whose types were compiled in. On Windows the DLL built from those
// headers is shipped beside the program, under the one name it has.
#ifdef _WIN32
constexpr const char* kLibgit2File = "libgit2.dll";
#else
constexpr const char* kLibgit2File = "libgit2.so." LIBGIT2_SOVERSION;
#endif

Loaded load() {
    Loaded loaded;
    LoadedLibrary library("libgit2", "KWELT_LIBGIT2", kLibgit2File);
#define KWELT_GIT_RESOLVE(name)                                                  \
    loaded.functions.name =                                                      \
        reinterpret_cast<decltype(&::git_##name)>(library.symbol("git_" #name)); \
    if (loaded.functions.name == nullptr) {                                      \
        loaded.error = library.error();                                          \
        return loaded;                                                           \
    }
    KWELT_GIT_FUNCTIONS(KWELT_GIT_RESOLVE)
#undef KWELT_GIT_RESOLVE
    // Initialised once for the life of the process and never shut down: the
    // users' own init and shutdown pairs then never take libgit2's count to
    // zero while a worker thread that read a repository still runs (a
    // shutdown then drops the per-thread state such a thread leaves behind).
    loaded.functions.libgit2_init();
    // libgit2 hashes every object it reads again to check its id, which git
    // itself leaves to fsck: reading the blobs of two releases spent a third
    // of its time there. Corrupt objects still fail to inflate or parse.
    loaded.functions.libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    // Commits are read once each (a history's chain, what a range leaves
    // out); kept in libgit2's cache they only cost: hiding 30,000 commits
    // took 40 MB and 0.38 s with the cache, 20 MB and 0.2 s without.
    loaded.functions.libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, GIT_OBJECT_COMMIT,
                                  static_cast<std::size_t>(0));
    loaded.ok = true;
    return loaded;
}

std::string lastReason(const GitLibrary& git) {
    const git_error* e = git.error_last();
    return e != nullptr && e->message != nullptr ? e->message : "";
}

// The repository around a folder as git finds it (libgit2's search, which
// does not look at owners), and the folder git asks to trust when it is not
// the user's: its work tree (the folder holding ".git"), or a bare
// repository's own folder.
struct Found {
    bool found = false;
    bool foreign = false;
    std::string top;
};

Found discover(const GitLibrary& git, const std::string& folder) {
    Found f;
    git_buf path{};
    if (git.repository_discover(&path, folder.c_str(), 0, nullptr) != 0) return f;
    std::string gitFolder = path.ptr != nullptr ? path.ptr : "";
    git.buf_dispose(&path);
    while (gitFolder.size() > 1 && gitFolder.back() == '/') gitFolder.pop_back();
    if (gitFolder.empty()) return f;
    f.found = true;
    const std::size_t slash = gitFolder.rfind('/');
    const bool inWorkTree = slash != std::string::npos && gitFolder.substr(slash) == "/.git";
    f.top = !inWorkTree ? gitFolder : slash == 0 ? std::string("/") : gitFolder.substr(0, slash);
    f.foreign = ownedByAnotherUser(gitFolder) || ownedByAnotherUser(f.top);
    return f;
}

}  // namespace

std::string openError(const GitLibrary& git, int status, const std::string& folder) {
    const std::string reason = lastReason(git);
    const Found found = discover(git, folder);
    if (found.found && (found.foreign || status == GIT_EOWNER))
        return "'" + folder + "' is in a git repository owned by someone else (" + found.top +
               "), which git reads only once it is trusted: git config --global --add "
               "safe.directory " +
               found.top;
    if (status == GIT_ENOTFOUND && !found.found)
        return "'" + folder + "' is not in a git repository";
    return "cannot read the git repository of '" + folder + "'" +
           (reason.empty() ? "" : ": " + reason);
}

std::string libgit2Error(const GitLibrary& git, const std::string& what) {
    const std::string reason = lastReason(git);
    return reason.empty() ? what : what + ": " + reason;
}

git_repository* openRepository(const GitLibrary& git, const std::string& folder,
                               std::string& error) {
    git_repository* repo = nullptr;
    const int status = git.repository_open_ext(&repo, folder.c_str(), 0, nullptr);
    if (status != 0) {
        error = openError(git, status, folder);
        return nullptr;
    }
    // libgit2's own reader loops for ever on a loose object cut short, and
    // names no object nor pack when a packed one cannot be inflated.
    if (!checkObjects(git, repo, error)) {
        git.repository_free(repo);
        return nullptr;
    }
    return repo;
}

std::string damagedObject(const std::string& hex, const std::string& where,
                          const std::string& reason) {
    return "damaged object " + hex + " in " + where + (reason.empty() ? "" : ": " + reason);
}

int peelToTree(const GitLibrary& git, git_repository* repo, git_object* named, git_object** tree) {
    const int status = git.object_peel(tree, named, GIT_OBJECT_TREE);
    if (status == 0 || git.object_type(named) != GIT_OBJECT_COMMIT) return status;
    git_tree* direct = nullptr;
    const int read = git.tree_lookup(
        &direct, repo, git.commit_tree_id(reinterpret_cast<const git_commit*>(named)));
    if (read != 0) return read;
    // Read this time: the commit's tree is what a peel gives.
    *tree = reinterpret_cast<git_object*>(direct);
    return 0;
}

std::string revisionError(const GitLibrary& git, int status, const std::string& revision) {
    const bool unknown =
        status == GIT_ENOTFOUND || status == GIT_EAMBIGUOUS || status == GIT_EINVALIDSPEC;
    const std::string reason = lastReason(git);
    return (unknown ? "unknown revision '" : "cannot read revision '") + revision + "'" +
           (reason.empty() ? "" : ": " + reason);
}

const GitLibrary* gitLibrary(std::string& error) {
    static const Loaded loaded = load();
    return loaded.get(error);
}

}  // namespace kwelt::platform
