// The working directory and the drives on Windows, for the command line
// (--compare) and the browsing panel.
#include <windows.h>

#include "platform/file_system.h"

namespace kwelt::platform {

std::string currentDirectory() {
    const DWORD size = ::GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return {};
    std::string folder(size, '\0');
    const DWORD length = ::GetCurrentDirectoryA(size, folder.data());
    if (length == 0 || length >= size) return {};
    folder.resize(length);
    return folder;
}

bool changeDirectory(const std::string& path, std::string& reason) {
    if (::SetCurrentDirectoryA(path.c_str())) return true;
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    reason = length != 0 && text != nullptr ? std::string(text, length) : "";
    if (text != nullptr) ::LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) reason = "error " + std::to_string(code);
    return false;
}

// libgit2 checks a repository's owner itself on Windows (GIT_EOWNER).
bool ownedByAnotherUser(const std::string&) { return false; }

// The drive box's entries: each drive's root ("C:\"), network drives
// included, in letter order. A drive without a medium (an empty card
// reader) is left out, as it has no folder to show.
std::vector<std::string> mountPoints() {
    std::vector<std::string> roots;
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if ((drives & (1u << letter)) == 0) continue;
        std::string root = std::string(1, static_cast<char>('A' + letter)) + ":\\";
        const UINT type = ::GetDriveTypeA(root.c_str());
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) continue;
        if (::GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        roots.push_back(std::move(root));
    }
    return roots;
}

}  // namespace kwelt::platform
