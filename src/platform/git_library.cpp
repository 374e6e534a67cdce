#include "platform/git_library.h"

#include "platform/loaded_library.h"

namespace kwelt::platform {

namespace {

using Loaded = LoadedFunctions<GitLibrary>;

// The soname of the headers built against, so the functions loaded are the
// ones whose types were compiled in.
Loaded load() {
    Loaded loaded;
    LoadedLibrary library("libgit2", "KWELT_LIBGIT2", "libgit2.so." LIBGIT2_SOVERSION);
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
    loaded.ok = true;
    return loaded;
}

}  // namespace

const GitLibrary* gitLibrary(std::string& error) {
    static const Loaded loaded = load();
    return loaded.get(error);
}

}  // namespace kwelt::platform
