/*
 * Finds or makes a private per-user cache folder, reads a file from it whole, and replaces a file
 * in it through a temporary one. Reading and writing both start by opening the folder and checking
 * its owner and mode, then reach the file by its bare name relative to that descriptor. Failures
 * come back as a result value with a message built from errno. No state is shared between calls
 * except the serial number behind temporary names.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "platform/cache_folder.h"

namespace kwelt::platform {

namespace {

// The part before the last slash: "/a/b" gives "/a", "/b" gives "/" rather than an empty string,
// and a bare "b" gives ".", the current directory.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name.
std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder `folder`, opened, when it is private; -1 with a reason otherwise.
// Everything done in it afterwards goes through the descriptor, so that the
// folder checked is the folder used.
int openPrivateFolder(const std::string& folder, std::string& reason) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = "cannot open the cache folder '" + folder + "': " + ::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = "cannot look at the cache folder '" + folder + "': " + ::strerror(errno);
    } else if (st.st_uid != ::geteuid()) {
        // The effective user id is compared, since that is the one new files are created under.
        reason = "the cache folder '" + folder + "' belongs to another user (uid " +
                 std::to_string(st.st_uid) + ")";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "the cache folder '" + folder + "' may be written by others than its owner";
    } else {
        return fd;
    }
    ::close(fd);
    // The reason is already built here, so a changed errno after the close does no harm.
    return -1;
}

// Closes its descriptor on every return path. It accepts -1, so the result of a failed open can be
// wrapped first and tested afterwards; copying is deleted because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Repeats after short writes and interrupted calls until nothing is left. On false, errno holds
// the cause, which writeCacheFile relies on.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name for a new file beside `name`, never the same twice in a process.
std::string temporaryName(const std::string& name) {
    // With process 42 and the name "index", the first call gives ".index.42-1.tmp" and the next
    // ".index.42-2.tmp". The atomic keeps names distinct between threads.
    static std::atomic<unsigned> serial{0};
    return "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
}

}  // namespace

bool userCacheFolder(const std::string& name, std::string& folder, std::string& error) {
    const char* xdg = ::getenv("XDG_CACHE_HOME");
    std::string base;
    // The base directory rules: a relative value is to be ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = ::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            error = "no cache folder: neither XDG_CACHE_HOME nor HOME is an absolute path";
            return false;
        }
        base = std::string(home) + "/.cache";
    }
    folder = base + "/" + name;
    // Each missing folder on the way, the last one private.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        // For "/home/u/.cache/x" this tries "/home", "/home/u", "/home/u/.cache" and then the
        // whole path with 0700. A folder already there keeps its mode, so the check below still
        // has to judge it.
        if (::mkdir(part.c_str(), at == folder.size() ? 0700 : 0755) != 0 && errno != EEXIST) {
            error = "cannot make the cache folder '" + part + "': " + ::strerror(errno);
            return false;
        }
    }
    const int fd = openPrivateFolder(folder, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

CacheFileRead readCacheFile(const std::string& path,
                            const std::function<bool(std::uint64_t size)>& wanted,
                            std::string& bytes, std::string& reason) {
    bytes.clear();
    const Descriptor folder(openPrivateFolder(folderOf(path), reason));
    // A folder that does not exist ends here too, as refused; missing is kept for a file absent
    // from a usable folder.
    if (folder.get() < 0) return CacheFileRead::refused;
    // Never blocks on a FIFO put there; what it is is looked at next.
    const Descriptor file(::openat(folder.get(), nameOf(path).c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return CacheFileRead::missing;
        reason = errno == ELOOP ? "'" + path + "' is a symbolic link"
                                : "cannot open '" + path + "': " + ::strerror(errno);
        return CacheFileRead::refused;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        reason = "cannot look at '" + path + "': " + ::strerror(errno);
        return CacheFileRead::refused;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "'" + path + "' is not a regular file";
        return CacheFileRead::refused;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "'" + path + "' belongs to another user";
        return CacheFileRead::refused;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Asked before any memory is reserved, so an unwanted size costs no allocation.
    if (!wanted(size)) {
        reason = "'" + path + "' is larger (" + std::to_string(size) + " bytes) than it could be";
        return CacheFileRead::refused;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        reason = "'" + path + "' is too large to hold in memory";
        return CacheFileRead::refused;
    }
    std::size_t got = 0;
    // Reads up to the size seen by fstat and no further; an empty file skips the loop and counts
    // as read.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = n < 0 ? "cannot read '" + path + "': " + ::strerror(errno)
                           : "'" + path + "' became shorter while it was read";
            bytes = std::string();
            return CacheFileRead::refused;
        }
        got += static_cast<std::size_t>(n);
    }
    return CacheFileRead::read;
}

bool writeCacheFile(const std::string& path, std::string_view bytes, std::string& error) {
    const Descriptor folder(openPrivateFolder(folderOf(path), error));
    if (folder.get() < 0) return false;
    const std::string name = nameOf(path);
    std::string temporary;
    int fd = -1;
    // A name already taken, perhaps left by an earlier process with the same id, leads to another
    // try under the next serial; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(name);
        fd = ::openat(folder.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create a file in '" + folderOf(path) + "': " + ::strerror(errno);
        return false;
    }
    // Keeps the first failure, since the later calls may overwrite errno. The sync comes before
    // the rename, so the final name is not given to data still unwritten.
    int err = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) == 0)
        return true;
    // With err still 0, it was the rename that failed.
    if (err == 0) err = errno;
    error = "cannot write '" + path + "': " + ::strerror(err);
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return false;
}

}  // namespace kwelt::platform
