#include "platform/git_library.h"

#include <dlfcn.h>
#include <stdlib.h>

namespace kwelt::platform {

namespace {

struct Loaded {
    GitLibrary functions;
    std::string error;
    bool ok = false;
};

// The soname of the headers built against, so the functions loaded are the
// ones whose types were compiled in. KWELT_LIBGIT2 names another file to
// load, for a library kept apart and for tests of a missing one.
Loaded load() {
    Loaded loaded;
    const char* chosen = ::secure_getenv("KWELT_LIBGIT2");
    const char* file =
        chosen != nullptr && *chosen != '\0' ? chosen : "libgit2.so." LIBGIT2_SOVERSION;
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.error = std::string("libgit2 could not be loaded: ") + (why != nullptr ? why : file);
        return loaded;
    }
    // Never closed: pointers into it are handed out for the life of the process.
#define KWELT_GIT_RESOLVE(name)                                                                    \
    loaded.functions.name =                                                                        \
        reinterpret_cast<decltype(&::git_##name)>(::dlsym(handle, "git_" #name));                  \
    if (loaded.functions.name == nullptr) {                                                        \
        loaded.error = std::string("libgit2 could not be loaded: ") + file + " has no git_" #name; \
        return loaded;                                                                             \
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
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace kwelt::platform
