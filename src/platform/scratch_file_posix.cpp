#include "platform/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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
        error_ = "cannot reach the scratch file as '" + name + "': " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = std::move(name);
    return true;
}

bool ScratchFile::copyTo(OutputFile& out) {
    if (fd_ < 0) return out.failWith("no scratch file to copy");
    std::string chunk(1 << 16, '\0');
    off_t offset = 0;
    for (;;) {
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

}  // namespace kwelt::platform
