// Libraries loaded when first needed instead of mapped at every start
// (libgit2, libxlsxwriter): how one is opened and its functions found, and
// how a failure is worded, once for both.
#pragma once

#include <string>

namespace kwelt::platform {

class LoadedLibrary {
public:
    // Opens `soname`, or the file named by the environment variable `override`
    // when it is set (a library kept apart, and tests of a missing one); `what`
    // names the library in messages. Never closed: pointers into it are handed
    // out for the life of the process.
    LoadedLibrary(const char* what, const char* override, const char* soname);

    bool opened() const { return handle_ != nullptr; }
    // The address of `name`, or null with error() saying which is missing.
    void* symbol(const char* name);
    // "<what> could not be loaded: <reason>".
    const std::string& error() const { return error_; }

private:
    std::string what_;
    std::string file_;
    void* handle_ = nullptr;
    std::string error_;
};

// A library's table of functions as loading left it: all of them, or why not.
template <class Functions>
struct LoadedFunctions {
    Functions functions{};
    std::string error;
    bool ok = false;

    const Functions* get(std::string& why) const {
        if (!ok) {
            why = error;
            return nullptr;
        }
        return &functions;
    }
};

}  // namespace kwelt::platform
