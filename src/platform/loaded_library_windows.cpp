// Libraries loaded when first needed, on Windows: a DLL shipped beside the
// program (libgit2.dll), never one that happens to sit in the working folder.
#include <windows.h>

#include <cstdlib>

#include "platform/loaded_library.h"

namespace kwelt::platform {

namespace {

// The system's own wording of a failure, without its line break.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length) : "";
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(code);
    return message;
}

}  // namespace

LoadedLibrary::LoadedLibrary(const char* what, const char* override, const char* soname)
    : what_(what) {
    const char* chosen = std::getenv(override);
    const bool given = chosen != nullptr && *chosen != '\0';
    file_ = given ? chosen : soname;
    // A name alone is looked for beside the program and in the system
    // folder only; a path from the environment is taken as it is, its own
    // folder searched for what it needs in turn.
    const DWORD flags = given ? LOAD_WITH_ALTERED_SEARCH_PATH
                              : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE module = ::LoadLibraryExA(file_.c_str(), nullptr, flags);
    if (module == nullptr) {
        error_ = what_ + " could not be loaded: " + file_ + ": " + systemMessage(::GetLastError());
        return;
    }
    handle_ = module;
}

void* LoadedLibrary::symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    FARPROC found = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (found == nullptr) {
        error_ = what_ + " could not be loaded: " + file_ + " has no " + name;
        return nullptr;
    }
    return reinterpret_cast<void*>(found);
}

}  // namespace kwelt::platform
