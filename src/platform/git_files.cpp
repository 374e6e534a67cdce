#include "platform/git_files.h"

#include <limits.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <memory>
#include <string_view>

#include "platform/code_page.h"
#include "platform/git_library.h"

namespace kwelt::platform {

namespace {

// libgit2 keeps global state; one init per use is cheap next to reading an index.
struct Library {
    const GitLibrary& git;
    explicit Library(const GitLibrary& g) : git(g) { git.libgit2_init(); }
    ~Library() { git.libgit2_shutdown(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct RepositoryFree {
    const GitLibrary* git;
    void operator()(git_repository* r) const { git->repository_free(r); }
};
struct IndexFree {
    const GitLibrary* git;
    void operator()(git_index* i) const { git->index_free(i); }
};

#ifdef _WIN32
// The full path, "\\" its only separator and no trailing one (libgit2 names
// the work tree with "/"). Windows resolves no links here.
std::string realPath(const std::string& path) {
    char resolved[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof resolved, resolved, nullptr);
    if (length == 0 || length >= sizeof resolved) return {};
    std::string out(resolved, length);
    for (std::size_t i = 0; i < out.size(); i += characterLength(out, i))
        if (out[i] == '/') out[i] = '\\';
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}
constexpr char kSeparator = '\\';
#else
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}
constexpr char kSeparator = '/';
#endif

// A path below the work tree as the index spells it, with "/".
std::string indexPath(std::string relative) {
    for (std::size_t i = 0; i < relative.size(); i += characterLength(relative, i))
        if (relative[i] == kSeparator) relative[i] = '/';
    return relative;
}

}  // namespace

bool trackedFiles(const std::string& folder, std::vector<std::string>& relativePaths,
                  std::string& error) {
    const GitLibrary* git = gitLibrary(error);
    if (git == nullptr) return false;
    Library library(*git);
    std::unique_ptr<git_repository, RepositoryFree> repo(openRepository(*git, folder, error),
                                                         RepositoryFree{git});
    if (repo == nullptr) return false;
    const char* workdir = git->repository_workdir(repo.get());
    if (workdir == nullptr) {
        error = "'" + folder + "' is in a bare git repository, which has no work tree";
        return false;
    }
    // The index names files relative to the work tree; the folder's place in
    // it is found by real paths, so links and "." or ".." in either match.
    const std::string top = realPath(workdir);
    const std::string here = realPath(folder);
    std::string prefix;
    if (top.empty() || here.empty()) {
        error = "cannot resolve the path of '" + folder + "' in its git repository";
        return false;
    }
    if (here != top) {
        const std::string topSlash = top.back() == kSeparator ? top : top + kSeparator;
        if (here.compare(0, topSlash.size(), topSlash) != 0) {
            error = "'" + folder + "' is not in the work tree of its git repository";
            return false;
        }
        prefix = indexPath(here.substr(topSlash.size())) + "/";
    }

    git_index* rawIndex = nullptr;
    if (git->repository_index(&rawIndex, repo.get()) != 0) {
        error = libgit2Error(*git, "cannot read the git index of '" + folder + "'");
        return false;
    }
    std::unique_ptr<git_index, IndexFree> index(rawIndex, IndexFree{git});
    // A conflicted file has an entry per stage, next to each other: taken once.
    // (The whole index is walked: with core.ignoreCase it is not in byte order.)
    const std::size_t first = relativePaths.size();
    const std::size_t count = git->index_entrycount(index.get());
    relativePaths.reserve(first + count);
    for (std::size_t position = 0; position < count; ++position) {
        const git_index_entry* entry = git->index_get_byindex(index.get(), position);
        const std::string_view path(entry->path);
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        if (entry->mode == GIT_FILEMODE_COMMIT) continue;
        const std::string_view relative = path.substr(prefix.size());
        if (relativePaths.size() > first && relativePaths.back() == relative) continue;
        relativePaths.emplace_back(relative);
    }
    return true;
}

}  // namespace kwelt::platform
