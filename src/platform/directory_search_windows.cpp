// The directory search on Windows: FindFirstFileExA, FindNextFileA and
// FindClose, with the attribute word as the system keeps it.
//
// The system lists the folder ("folder\*") and our own name rules choose from
// it, so that a pattern selects the same names here as on Linux: the
// system's matching would also try each name's 8.3 short form ("*.c" taking
// "x.cpp" through X~1.C on some volumes) and folds letters beyond ASCII. The
// order is ours too: names by their characters (ASCII letters as upper case),
// then by bytes, which is also the order the same names in UTF-8 get on Linux.
#include "platform/directory_search.h"

#include <windows.h>

#include <algorithm>

#include "platform/code_page.h"

namespace kwelt::platform {

namespace {

// The attribute bits of folder expansion; the system's others (normal,
// reparse point, compressed ...) are no part of the word.
constexpr DWORD kWordBits =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrFolder | kAttrArchive;

// Where the folder part of `pattern` ends: at its last "\" or "/" that is a
// character of its own, never the second byte of a double-byte character.
// npos when there is none.
std::size_t lastSeparator(std::string_view pattern) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < pattern.size(); i += characterLength(pattern, i)) {
        if (pattern[i] == '\\' || pattern[i] == '/') last = i;
    }
    return last;
}

// Which folder `folder` is: its volume's serial number and its file index,
// as the handle of the folder itself (links followed) tells them.
bool folderIdentity(const std::string& folder, FolderIdentity& identity) {
    HANDLE handle = ::CreateFileA(folder.empty() ? "." : folder.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(handle, &info) != FALSE;
    ::CloseHandle(handle);
    if (!ok) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The sort key of a name: its characters in UTF-8, whose byte order is the
// order of the characters. A name that does not convert keeps its bytes.
std::string orderKey(const std::string& name) {
    std::string key;
    if (!convertText(name, CodePage::system, CodePage::utf8, key)) key = name;
    return key;
}

class WindowsDirectorySearch final : public DirectorySearch {
protected:
    void doSearch(std::string_view pattern, std::uint32_t accepted, AttributeDetail,
                  SearchResult& result) override {
        // A NUL would silently cut the path short and name another folder.
        if (pattern.find('\0') != std::string_view::npos) return;
        // The ANSI functions take no more than MAX_PATH characters.
        if (pattern.size() >= MAX_PATH) return;

        const std::size_t separator = lastSeparator(pattern);
        std::string folder;
        std::string_view namePattern = pattern;
        if (separator != std::string_view::npos) {
            folder.assign(pattern.substr(0, separator));
            namePattern = pattern.substr(separator + 1);
            // "\name" is the root of the current drive; "C:\\name" (below a
            // drive root) keeps the root's own backslash.
            if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) folder += '\\';
        }
        if (namePattern.empty()) return;

        std::string listing = folder;
        if (!listing.empty()) listing += '\\';
        listing += '*';
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileExA(listing.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            // An empty folder still has its "." and ".." (but for a drive
            // root, which has nothing at all): only a refused listing fails.
            if (::GetLastError() != ERROR_FILE_NOT_FOUND) return;
            if (!folderIdentity(folder, result.folder)) return;
            result.opened = true;
            return;
        }
        if (!folderIdentity(folder, result.folder)) {
            ::FindClose(find);
            return;
        }
        result.opened = true;

        const std::uint32_t excluded = excludedBits(accepted);
        struct Keyed {
            std::string key;
            DirectoryEntry entry;
        };
        std::vector<Keyed> named;
        do {
            const std::string_view name(data.cFileName);
            if (!matchesNamePattern(namePattern, name)) continue;
            const std::uint32_t attributes = data.dwFileAttributes & kWordBits;
            if ((attributes & excluded) != 0) continue;
            DirectoryEntry entry;
            entry.name.assign(name);
            entry.attributes = attributes;  // as the system keeps them, at no cost
            entry.mayBeFolder = (attributes & kAttrFolder) != 0;
            if (isDotOrDotDot(name)) {
                result.entries.push_back(std::move(entry));
            } else {
                named.push_back({orderKey(entry.name), std::move(entry)});
            }
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);

        // "." before ".." (the system gives them first, in either order).
        std::sort(result.entries.begin(), result.entries.end(),
                  [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
        std::sort(named.begin(), named.end(), [](const Keyed& a, const Keyed& b) {
            if (a.key != b.key) return namesInSearchOrder(a.key, b.key);
            return a.entry.name < b.entry.name;
        });
        for (Keyed& keyed : named) result.entries.push_back(std::move(keyed.entry));
    }
};

}  // namespace

bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// Hidden is an attribute here, which the search gives with every entry.
bool isHiddenName(std::string_view) { return false; }

std::unique_ptr<DirectorySearch> makeDirectorySearch() {
    return std::make_unique<WindowsDirectorySearch>();
}

}  // namespace kwelt::platform
