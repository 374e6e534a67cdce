#include "platform/xlsx_library.h"

#include <dlfcn.h>
#include <stdlib.h>

namespace kwelt::platform {

namespace {

struct Loaded {
    XlsxLibrary functions;
    std::string error;
    bool ok = false;
};

// The soname of the headers built against, so the functions loaded are the
// ones whose types were compiled in. KWELT_LIBXLSXWRITER names another file
// to load, for a library kept apart and for tests of a missing one.
Loaded load() {
    Loaded loaded;
    const char* chosen = ::secure_getenv("KWELT_LIBXLSXWRITER");
    const char* file =
        chosen != nullptr && *chosen != '\0' ? chosen : "libxlsxwriter.so." LXW_SOVERSION;
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.error =
            std::string("libxlsxwriter could not be loaded: ") + (why != nullptr ? why : file);
        return loaded;
    }
    // Never closed: pointers into it are handed out for the life of the process.
#define KWELT_XLSX_RESOLVE(name)                                                          \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));  \
    if (loaded.functions.name == nullptr) {                                               \
        loaded.error =                                                                    \
            std::string("libxlsxwriter could not be loaded: ") + file + " has no " #name; \
        return loaded;                                                                    \
    }
    KWELT_XLSX_FUNCTIONS(KWELT_XLSX_RESOLVE)
#undef KWELT_XLSX_RESOLVE
    loaded.ok = true;
    return loaded;
}

}  // namespace

const XlsxLibrary* xlsxLibrary(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace kwelt::platform
