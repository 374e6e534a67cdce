#include "platform/file_input.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwelt::platform {

static OpenStatus statusFromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return OpenStatus::notFound;
        case EACCES:
        case EPERM: return OpenStatus::accessDenied;
        case EISDIR: return OpenStatus::isFolder;
        default: return OpenStatus::otherError;
    }
}

bool isFolder(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameObject(const char* a, const char* b) {
    struct stat sa, sb;
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

InputFile::~InputFile() { close(); }

OpenStatus InputFile::open(const char* path) {
    close();
    if (path == nullptr || path[0] == '\0') return OpenStatus::noName;
    // O_NONBLOCK: if a FIFO or device slips in between a stat and the open, the
    // open still returns at once; the fstat below then refuses it.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return statusFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return statusFromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? OpenStatus::isFolder : OpenStatus::notRegular;
    }
    fd_ = fd;
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return OpenStatus::ok;
}

long InputFile::read(char* buffer, std::size_t capacity) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

bool InputFile::rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

}  // namespace kwelt::platform
