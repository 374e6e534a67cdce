// The start folder on Windows. The program keeps Kwelt.inf in the folder it is
// started in, as Windows programs of its kind do; asked to use a folder of its
// own (--in-config-folder), that is "%APPDATA%\kwelt".
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/start_folder.h"

namespace kwelt::platform {

namespace {

bool isAbsolute(const char* path) {
    if (path == nullptr) return false;
    const std::string_view p(path);
    const bool drive = p.size() >= 3 &&
                       ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
                       p[1] == ':' && (p[2] == '\\' || p[2] == '/');
    const bool share =
        p.size() >= 3 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
    return drive || share;
}

// The error number the window words a failure with (as on Linux).
int errorNumberOf(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}

}  // namespace

// On Windows the two places are %APPDATA% and %USERPROFILE%.
std::string configFolderFrom(const char* appData, const char* userProfile) {
    if (isAbsolute(appData)) return std::string(appData) + "\\kwelt";
    if (isAbsolute(userProfile)) return std::string(userProfile) + "\\AppData\\Roaming\\kwelt";
    return {};
}

std::string configFolder() {
    return configFolderFrom(std::getenv("APPDATA"), std::getenv("USERPROFILE"));
}

bool enterFolderCreatingIt(const std::string& folder, int& reason) {
    if (!isAbsolute(folder.c_str())) {
        reason = ENOENT;
        return false;
    }
    // Each folder on the way, from the first below the drive or share; one
    // that is there already is fine. ANSI texts: "\" is looked for a
    // character at a time, as the second byte of one may be 0x5C.
    for (std::size_t i = 3; i <= folder.size();) {
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/') {
            const std::string part = folder.substr(0, i);
            if (!::CreateDirectoryA(part.c_str(), nullptr)) {
                const DWORD code = ::GetLastError();
                // A share's own name cannot be made, and need not be.
                if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED &&
                    code != ERROR_BAD_NETPATH && code != ERROR_INVALID_NAME) {
                    reason = errorNumberOf(code);
                    return false;
                }
            }
            ++i;
        } else {
            i += ::IsDBCSLeadByte(static_cast<BYTE>(folder[i])) && i + 1 < folder.size() ? 2 : 1;
        }
    }
    if (!::SetCurrentDirectoryA(folder.c_str())) {
        reason = errorNumberOf(::GetLastError());
        return false;
    }
    return true;
}

}  // namespace kwelt::platform
