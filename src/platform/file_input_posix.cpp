#include "platform/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kwelt::platform {

static OpenStatus statusFromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return OpenStatus::notFound;
        case EACCES:
        case EPERM: return OpenStatus::accessDenied;
        case EISDIR: return OpenStatus::isFolder;
        // What a socket (or a device with nothing behind it) gives when it is
        // opened: never a regular file.
        case ENXIO: return OpenStatus::notRegular;
        default: return OpenStatus::otherError;
    }
}

bool isFolder(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

FileIdentity identityFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOf(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return std::nullopt;
    return identityFrom(st);
}

InputFile::~InputFile() { close(); }

OpenStatus InputFile::open(const char* path, bool listedAsRegularFile) {
    close();
    if (path == nullptr || path[0] == '\0') return OpenStatus::noName;
    // The type first: opening a FIFO releases a writer blocked on it (and its
    // data is then lost to it), and opening a device can have effects of its
    // own, so only what stat (or the folder's listing, which tells the type of
    // the entry itself) calls a regular file is ever opened.
    struct stat st;
    if (!listedAsRegularFile) {
        if (::stat(path, &st) != 0) return statusFromErrno(errno);
        if (S_ISDIR(st.st_mode)) return OpenStatus::isFolder;
        if (!S_ISREG(st.st_mode)) return OpenStatus::notRegular;
    }
    // The name can be swapped for a FIFO or device between the look and the
    // open: O_NONBLOCK keeps that open from blocking, and the fstat of what
    // was really opened refuses it.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return statusFromErrno(errno);
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return statusFromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? OpenStatus::isFolder : OpenStatus::notRegular;
    }
    if (OpenWatch::anyWatch()) OpenWatch::noteOpened(identityFrom(st), path);
    fd_ = fd;
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    left_ = size_;
    return OpenStatus::ok;
}

long InputFile::read(char* buffer, std::size_t capacity) {
    if (left_ == 0) return 0;
    if (capacity > left_) capacity = static_cast<std::size_t>(left_);
    for (;;) {
        ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) {
            left_ -= static_cast<std::uint64_t>(n);
            // A file cut shorter while it is read ends where it now ends.
            if (n == 0) left_ = 0;
            return static_cast<long>(n);
        }
        if (errno != EINTR) return -1;
    }
}

long InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const {
    if (fd_ < 0) return -1;
    if (offset >= size_) return 0;
    if (capacity > size_ - offset) capacity = static_cast<std::size_t>(size_ - offset);
    for (;;) {
        ssize_t n = ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

bool InputFile::rewind() {
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
    left_ = size_;  // read again up to the size seen at open, no further
    return true;
}

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    left_ = 0;
}

}  // namespace kwelt::platform
