// The directory search on a POSIX system.
#include "platform/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>

namespace kwelt::platform {

namespace {

std::uint32_t attributesFromStat(const struct stat& st) {
    std::uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= kAttrFolder;
    } else if (S_ISREG(st.st_mode)) {
        attributes |= kAttrArchive;
    } else {
        attributes |= kAttrSystem;
    }
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    return attributes;
}

// The attribute word of `name` in the folder open as `dirFd`, links followed.
std::uint32_t statAttributes(int dirFd, const char* name) {
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) != 0) return kAttrSystem;
    return attributesFromStat(st);
}

// The search over getdents64 and, where the entry type is not enough, fstatat.
class PosixDirectorySearch final : public DirectorySearch {
protected:
    void doSearch(std::string_view pattern, std::uint32_t accepted, AttributeDetail detail,
                  SearchResult& result) override;

private:
    bool rootKnown_ = false;
    FolderIdentity root_;
    std::vector<char> buffer_;  // directory records, reused from search to search
};

// Closes the folder however the search ends.
class FolderHandle {
public:
    explicit FolderHandle(const std::string& path)
        // O_DIRECTORY refuses a FIFO or device before it could block the open.
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)) {}
    ~FolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

bool isHiddenName(std::string_view name) { return name.starts_with('.') && !isDotOrDotDot(name); }

std::unique_ptr<DirectorySearch> makeDirectorySearch() {
    return std::make_unique<PosixDirectorySearch>();
}

void PosixDirectorySearch::doSearch(std::string_view pattern, std::uint32_t accepted,
                                    AttributeDetail detail, SearchResult& result) {
    // A NUL would silently cut the path short and name another folder.
    if (pattern.find('\0') != std::string_view::npos) return;
    if (pattern.size() >= PATH_MAX) return;

    const std::size_t slash = pattern.rfind('/');
    std::string folder;
    std::string_view namePattern;
    if (slash == std::string_view::npos) {
        folder = ".";
        namePattern = pattern;
    } else {
        folder.assign(pattern.substr(0, slash));
        if (folder.empty()) folder = "/";
        namePattern = pattern.substr(slash + 1);
    }
    if (namePattern.empty()) return;

    const FolderHandle handle(folder);
    const int fd = handle.fd();
    if (fd < 0) return;

    const std::uint32_t excluded = excludedBits(accepted);
    const bool full = detail == AttributeDetail::full;
    // Without the full word only the folder and system bits can need a stat:
    // hidden comes from the name and there are no volume labels here.
    const bool kindNeeded = full || (excluded & (kAttrSystem | kAttrFolder)) != 0;

    // The folder's own stat through "." also tells whether entries can be
    // stat'ed at all: in a folder we may list but not search, every stat
    // fails, so every entry is a system entry whatever its type.
    struct stat folderStat;
    bool searchable = ::fstatat(fd, ".", &folderStat, 0) == 0;
    if (!searchable && ::fstat(fd, &folderStat) != 0) return;
    result.opened = true;
    result.folder = {static_cast<std::uint64_t>(folderStat.st_dev),
                     static_cast<std::uint64_t>(folderStat.st_ino)};

    if (!rootKnown_) {
        struct stat rootStat;
        if (::stat("/", &rootStat) == 0) {
            root_ = {static_cast<std::uint64_t>(rootStat.st_dev),
                     static_cast<std::uint64_t>(rootStat.st_ino)};
            rootKnown_ = true;
        }
    }
    const bool isRoot = rootKnown_ && result.folder == root_;

    // Decides one entry, asking the system only for what this search needs.
    // `name` is NUL-terminated: the system is asked about it by that text.
    auto consider = [&](std::string_view name, unsigned char type) {
        std::uint32_t attributes = 0;
        bool typeKnown = false;
        if (isHiddenName(name)) {
            if ((excluded & kAttrHidden) != 0) return;
            attributes |= kAttrHidden;
        }
        if (full || (kindNeeded && (!searchable || type == DT_LNK || type == DT_UNKNOWN))) {
            attributes |= statAttributes(fd, name.data());
            typeKnown = true;
        } else {
            // The entry type stands in for a stat: in a searchable folder the
            // stat would succeed and tell the same for anything but a link.
            if (type == DT_DIR) {
                attributes |= kAttrFolder;
                typeKnown = true;
            } else if (type == DT_REG) {
                attributes |= kAttrArchive;
                typeKnown = true;
            } else if (type != DT_UNKNOWN && type != DT_LNK) {
                attributes |= kAttrSystem;  // FIFO, device or socket
                typeKnown = true;
            }
        }
        if ((attributes & excluded) != 0) return;
        DirectoryEntry& entry = result.entries.emplace_back();
        entry.name = name;
        entry.attributes = full ? attributes : 0;
        entry.mayBeFolder = !typeKnown || (attributes & kAttrFolder) != 0;
        entry.isLink = type == DT_LNK;
        entry.regularFile = type == DT_REG;
        // Only file systems that give no entry types pay for the extra lstat.
        if (type == DT_UNKNOWN) {
            struct stat linkStat;
            const bool known = ::fstatat(fd, name.data(), &linkStat, AT_SYMLINK_NOFOLLOW) == 0;
            entry.isLink = known && S_ISLNK(linkStat.st_mode);
            entry.regularFile = known && S_ISREG(linkStat.st_mode);
        }
    };

    if (!isRoot) {
        for (std::string_view dot : {".", ".."}) {
            if (!matchesNamePattern(namePattern, dot)) continue;
            // In a searchable folder both are stat-able folders; no need to ask.
            consider(dot, searchable && !full ? DT_DIR : DT_UNKNOWN);
        }
    }
    const std::size_t firstName = result.entries.size();

    if (buffer_.empty()) buffer_.resize(64 * 1024);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer_.data(), buffer_.size());
        // An error simply ends the listing, as the Windows search does.
        if (got <= 0) break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(buffer_.data() + offset);
            offset += record->d_reclen;
            const std::string_view name(record->d_name);
            // The system's own "." and ".." are replaced by ours above.
            if (isDotOrDotDot(name)) continue;
            if (!matchesNamePattern(namePattern, name)) continue;
            consider(name, record->d_type);
        }
    }

    std::sort(result.entries.begin() + static_cast<std::ptrdiff_t>(firstName), result.entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) {
                  return namesInSearchOrder(a.name, b.name);
              });
}

}  // namespace kwelt::platform
