/*
 * Opens a library with dlopen and finds its functions by name, keeping a failure as text.
 */
#include "platform/loaded_library.h"

#include <dlfcn.h>
#include <stdlib.h>

namespace kwelt::platform {

LoadedLibrary::LoadedLibrary(const char* what, const char* override, const char* soname)
    : what_(what) {
    // secure_getenv gives null in a setuid program, so the override is ignored there.
    const char* chosen = ::secure_getenv(override);
    file_ = chosen != nullptr && *chosen != '\0' ? chosen : soname;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    handle_ = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error_ = what_ + " could not be loaded: " + (why != nullptr ? why : file_.c_str());
    }
}

void* LoadedLibrary::symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    void* found = ::dlsym(handle_, name);
    if (found == nullptr) error_ = what_ + " could not be loaded: " + file_ + " has no " + name;
    return found;
}

}  // namespace kwelt::platform
