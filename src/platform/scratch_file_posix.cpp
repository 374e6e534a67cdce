/*
 * Gives a library files to write to while keeping hold of what happens to them. The scratch file
 * is reached by name through its open descriptor and read back in chunks. Each spool is a stdio
 * stream whose callbacks work on a descriptor and report failures to the owning CheckedSpools,
 * which also lists the open streams. Buffered data may reach the disk only when a stream is
 * closed, so the error is final only after that.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kwelt::platform {

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ScratchFile::create() {
    int fd = ::memfd_create("kwelt-scratch", MFD_CLOEXEC);
    if (fd < 0) {
        error_ = std::string("cannot create a scratch file: ") + std::strerror(errno);
        return false;
    }
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    // The library reopens the file by this name: it must lead back here.
    if (::access(name.c_str(), W_OK) != 0) {
        // The message is built before the close, which could change errno.
        error_ = "cannot reach the scratch file as '" + name + "': " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Members are set only on success, so after a failure the destructor has nothing to close and
    // copyTo refuses.
    fd_ = fd;
    path_ = std::move(name);
    return true;
}

bool ScratchFile::copyTo(OutputFile& out) {
    if (fd_ < 0) return out.failWith("no scratch file to copy");
    std::string chunk(1 << 16, '\0');
    off_t offset = 0;
    for (;;) {
        // Reading at an explicit offset starts each copy at the first byte, wherever the
        // descriptor's own position stands.
        ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return out.failWith(std::string("cannot read the scratch file: ") +
                                std::strerror(errno));
        }
        if (n == 0) return true;
        if (!out.write(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return false;
        offset += n;
    }
}

namespace {

struct Spool {
    // Owned by its stream once that exists: spoolClose frees it. The owner pointer means the
    // CheckedSpools must outlive its streams.
    int fd;
    CheckedSpools* owner;
};

ssize_t spoolRead(void* cookie, char* buffer, std::size_t size) {
    auto* spool = static_cast<Spool*>(cookie);
    for (;;) {
        const ssize_t n = ::read(spool->fd, buffer, size);
        if (n >= 0 || errno != EINTR) {
            if (n < 0) spool->owner->fail("read", errno);
            return n;
        }
    }
}

// stdio counts a short write as a failure and keeps the rest for later; a
// failure of any kind is recorded, since the library will not look.
ssize_t spoolWrite(void* cookie, const char* buffer, std::size_t size) {
    auto* spool = static_cast<Spool*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(spool->fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is recorded as a full disk.
            spool->owner->fail("write", n < 0 ? errno : ENOSPC);
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int spoolSeek(void* cookie, off64_t* offset, int whence) {
    auto* spool = static_cast<Spool*>(cookie);
    // The callback must hand the resulting position back through offset, as stdio relies on it.
    const off64_t at = ::lseek64(spool->fd, *offset, whence);
    if (at < 0) {
        spool->owner->fail("seek in", errno);
        return -1;
    }
    *offset = at;
    return 0;
}

int spoolClose(void* cookie) {
    auto* spool = static_cast<Spool*>(cookie);
    const int closed = ::close(spool->fd);
    if (closed != 0) spool->owner->fail("close", errno);
    // The entry goes before the spool is freed, whoever called fclose, so the destructor cannot
    // close the same stream again.
    spool->owner->closed(spool);
    delete spool;
    return closed;
}

}  // namespace

// fclose runs spoolClose, which calls closed() and so shortens the list; without that the loop
// would not end.
CheckedSpools::~CheckedSpools() {
    while (!open_.empty()) std::fclose(open_.back().second);  // each one leaves the list
}

void CheckedSpools::closed(void* spool) {
    for (std::size_t i = 0; i < open_.size(); ++i) {
        if (open_[i].first == spool) {
            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void CheckedSpools::fail(const char* what, int err) {
    // Later failures often follow from the first, so only that one is kept.
    if (error_.empty())
        error_ = std::string("cannot ") + what + " a temporary file in '" + folder_ +
                 "': " + std::strerror(err);
}

std::FILE* CheckedSpools::open() {
    if (folder_.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        folder_ = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    }
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These codes can mean that unnamed files are not supported; others, such as a denied
    // permission, are reported as they are.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder_ + "/kwelt-spool-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        // The open descriptor keeps the file alive without its name, and its space is freed at the
        // last close.
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) {
        fail("create", errno);
        return nullptr;
    }
    auto* spool = new Spool{fd, this};
    std::FILE* stream = ::fopencookie(spool, "w+", {spoolRead, spoolWrite, spoolSeek, spoolClose});
    if (stream == nullptr) {
        fail("open", errno);
        ::close(fd);
        // Without a stream spoolClose will not run, so the descriptor and spool are released here.
        delete spool;
        return nullptr;
    }
    ++opened_;
    open_.emplace_back(spool, stream);
    return stream;
}

}  // namespace kwelt::platform
