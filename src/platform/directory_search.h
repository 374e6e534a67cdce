// The directory search behind folder expansion: the one seam between the
// expansion rules and the file system, so that another system's search can
// stand beside the POSIX one and tests can fake it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt::platform {

// Attribute bits of an entry, with the values the Windows search gives them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint32_t kAttrFolder = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;

// The bits an accepted set can exclude; the others never hide an entry.
inline constexpr std::uint32_t kAttrExcludable =
    kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrFolder;

// The two accepted sets folder expansion uses.
inline constexpr std::uint32_t kAcceptFolders = 16;  // no hidden or system entries
inline constexpr std::uint32_t kAcceptAll = 63;      // nothing excluded

inline constexpr std::uint32_t excludedBits(std::uint32_t accepted) {
    return kAttrExcludable & ~accepted;
}

struct DirectoryEntry {
    std::string name;              // raw bytes, as the file system holds them
    std::uint32_t attributes = 0;  // see AttributeDetail
    // False when the search knows, without asking more of the system, that the
    // entry is no folder (links followed), so that nothing below it can be
    // searched. Lets a walker skip searches that would be refused anyway.
    bool mayBeFolder = true;
    // True when the entry is a symbolic link itself, whatever it leads to:
    // a walker that must not enter folders through links asks this.
    bool isLink = false;
    // True when the search knows, without asking more of the system, that the
    // entry itself (not through a link) is a regular file, so that a reader
    // may open it without looking at it first. False where it does not know.
    bool regularFile = false;
};

// Which folder a search read: device and inode here. Lets a walker see that a
// link has led it back into a folder it is already inside.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// Whether every entry's attribute word is filled in. The selection is the
// same either way; `selectionOnly` lets the search skip the per-entry stat
// calls that the accepted set does not need, and leaves `attributes` 0; a
// search that has the word at no cost (Windows) fills it in all the same.
enum class AttributeDetail { full, selectionOnly };

struct SearchResult {
    // False when the folder could not be read: missing, not a folder, no
    // permission, or a pattern longer than the system allows. No entries then.
    bool opened = false;
    FolderIdentity folder;  // meaningful when opened
    std::vector<DirectoryEntry> entries;
};

// search(pattern, accepted): `pattern` is a folder text, "/" and a name
// pattern ("src/*.c", "//*" for the root). The entries are those of the
// folder whose name matches the name pattern and whose attribute word has no
// bit of excludedBits(accepted).
//
// - The folder's names, plus "." and ".." in every folder but the root "/".
// - "*" matches any run of characters, "?" exactly one; ASCII letters match
//   either case; "*.*" matches every name, dotted or not. An empty name
//   pattern matches nothing.
// - Attributes, links followed: folder for a directory; hidden for a name that
//   starts with "." (not "." or ".."); system for anything neither a regular
//   file nor a directory, or that cannot be stat'ed; read-only when the owner
//   may not write; archive for a regular file.
// - Order: "." and "..", then the other names compared with ASCII letters
//   upper-cased, ties by raw bytes. The same folder always gives the same order.
class DirectorySearch {
public:
    virtual ~DirectorySearch() = default;

    SearchResult search(std::string_view pattern, std::uint32_t accepted) {
        SearchResult result;
        doSearch(pattern, accepted, AttributeDetail::full, result);
        return result;
    }

    // Same, into `result` (its entry storage is reused).
    void search(std::string_view pattern, std::uint32_t accepted, AttributeDetail detail,
                SearchResult& result) {
        result.opened = false;
        result.folder = {};
        result.entries.clear();
        doSearch(pattern, accepted, detail, result);
    }

protected:
    // Called with `result` cleared.
    virtual void doSearch(std::string_view pattern, std::uint32_t accepted, AttributeDetail detail,
                          SearchResult& result) = 0;
};

// The system's directory search; each call makes a new one (a search keeps
// scratch space between its calls, so a walker holds on to its own).
std::unique_ptr<DirectorySearch> makeDirectorySearch();

// The search's own name rules, for walkers that hold names without their
// attribute words: "." and ".."; and hidden, a name that starts with "."
// other than those two (on Windows no name is hidden: hidden is an attribute).
bool isDotOrDotDot(std::string_view name);
bool isHiddenName(std::string_view name);

// Name matching as the search does it, for callers that hold names already.
bool matchesNamePattern(std::string_view namePattern, std::string_view name);

// The search's order of names other than "." and "..": true when `a` comes first.
bool namesInSearchOrder(std::string_view a, std::string_view b);

}  // namespace kwelt::platform
