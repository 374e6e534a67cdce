#include "platform/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwelt::platform {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t currentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const char* what, int err) {
    failed_ = true;
    error_ = std::string(what) + " '" + shownName_ + "': " + std::strerror(err);
    return false;
}

bool OutputFile::failWith(std::string reason) {
    failed_ = true;
    error_ = std::move(reason);
    return false;
}

bool OutputFile::open(const std::string& path) {
    abandon();
    error_.clear();
    failed_ = false;
    shownName_ = path;
    target_ = path;
    buffer_.reserve(kBufferSize);

    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail("cannot create", EISDIR);

    if (exists && !S_ISREG(st.st_mode)) {
        // Devices, FIFOs, terminals: write in place. O_NONBLOCK keeps a FIFO
        // without a reader from hanging us; it is cleared again right after.
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return fail("cannot open", errno == ENXIO ? EPIPE : errno);
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        fd_ = fd;
        ownsFd_ = true;
        return true;
    }

    if (exists) {
        // Follow links so that the link itself is kept and its target replaced.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
        // A regular file reached through /proc or /dev (as /dev/stdout is when
        // standard output is redirected to a file) is the caller's open file:
        // write it in place rather than swapping the name under the shell.
        if (target_.rfind("/proc/", 0) == 0 || target_.rfind("/dev/", 0) == 0 ||
            path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) {
            int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) return fail("cannot open", errno);
            fd_ = fd;
            ownsFd_ = true;
            return true;
        }
    }

    std::string temp = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create", errno);
    // mkstemp makes the file 0600; give it the mode the replaced file had, or
    // what a plain create would give, so that saving does not change access.
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
    fd_ = fd;
    ownsFd_ = true;
    tempPath_ = temp;
    return true;
}

void OutputFile::openDescriptor(int fd, const std::string& name) {
    abandon();
    error_.clear();
    failed_ = false;
    shownName_ = name;
    target_ = name;
    fd_ = fd;
    ownsFd_ = false;
    buffer_.reserve(kBufferSize);
}

bool OutputFile::flushBuffer() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write", errno);
        }
        if (n == 0) return fail("cannot write", EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (failed_ || fd_ < 0) return false;
    if (buffer_.size() + bytes.size() > kBufferSize) {
        if (!flushBuffer()) return false;
        if (bytes.size() > kBufferSize) {
            buffer_.assign(bytes);
            return flushBuffer();
        }
    }
    buffer_.append(bytes);
    return true;
}

bool OutputFile::commit() {
    if (failed_ || fd_ < 0) {
        abandon();
        return false;
    }
    if (!flushBuffer()) {
        abandon();
        return false;
    }
    if (!tempPath_.empty()) {
        if (::fsync(fd_) != 0) {
            int err = errno;
            abandon();
            return fail("cannot write", err);
        }
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            int err = errno;
            ::unlink(tempPath_.c_str());
            tempPath_.clear();
            return fail("cannot write", err);
        }
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
            int err = errno;
            ::unlink(tempPath_.c_str());
            tempPath_.clear();
            return fail("cannot replace", err);
        }
        tempPath_.clear();
        return true;
    }
    int fd = fd_;
    fd_ = -1;
    if (ownsFd_ && ::close(fd) != 0 && errno != EINTR) return fail("cannot write", errno);
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    buffer_.clear();
}

bool OutputFile::isTerminal() const { return fd_ >= 0 && ::isatty(fd_) != 0; }

}  // namespace kwelt::platform
