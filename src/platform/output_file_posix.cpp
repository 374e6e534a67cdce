#include "platform/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef PROC_SUPER_MAGIC
#define PROC_SUPER_MAGIC 0x9fa0
#endif

namespace kwelt::platform {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinkHops = 40;  // as the kernel allows in one path

std::atomic<bool> unnamedAllowed{true};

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

// The folder, not the file, says no to a new file in it.
bool refusedByFolder(int err) { return err == EACCES || err == EPERM; }

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// ---- temporary files removed when a signal ends the program ------------------------
//
// The handler may only touch what is safe in a signal handler: a fixed table
// of NUL-terminated paths, each published by a lock-free flag.

constexpr int kTempSlots = 16;
enum SlotState : int { kFree = 0, kClaimed = 1, kLive = 2 };

struct TempSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
TempSlot tempSlots[kTempSlots];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporariesAndEnd(int sig) {
    for (TempSlot& slot : tempSlots) {
        if (slot.state.load(std::memory_order_acquire) == kLive) ::unlink(slot.path);
    }
    // Ended by the signal as if we had never caught it, so that the shell
    // and the parent see the same status as before.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    ::raise(sig);  // delivered as soon as this handler returns
}

// Only signals that would end the program anyway are taken over: one the
// program handles itself (the window closes on them) or ignores (nohup) is
// left alone.
void installCleanupHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ours {};
        ours.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&ours.sa_mask);
        for (int sig : kCleanupSignals) sigaddset(&ours.sa_mask, sig);
        for (int sig : kCleanupSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0) continue;
            if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL)
                ::sigaction(sig, &ours, nullptr);
        }
    });
}

// -1 when the table is full or the path too long: that file is then only
// removed by a normal end, as before.
int registerTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    installCleanupHandlers();
    for (int i = 0; i < kTempSlots; ++i) {
        int expected = kFree;
        if (tempSlots[i].state.compare_exchange_strong(expected, kClaimed)) {
            std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
            tempSlots[i].state.store(kLive, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unregisterTemporary(int& slot) {
    if (slot >= 0) tempSlots[slot].state.store(kFree, std::memory_order_release);
    slot = -1;
}

// Holds the cleanup signals back while a temporary file is created and
// entered in the table, so that none can end the program in between.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : kCleanupSignals) sigaddset(&held, sig);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

// ---- where a name leads -----------------------------------------------------------

struct Destination {
    enum Kind { file, ownDescriptor, otherDescriptor, failed } kind = file;
    std::string path;  // file: the file to replace or create; otherDescriptor: its /proc name
    int fd = -1;       // ownDescriptor
    int err = 0;       // failed
};

bool sameInode(const char* a, const char* b) {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool inProcFileSystem(const std::string& folder) {
    struct statfs fs;
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

int descriptorNumber(const std::string& name) {
    if (name.empty() || name.size() > 9) return -1;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Follows the links of the last name, one at a time, so that a dangling link
// leads to the file to create and a descriptor link under /proc (where
// /dev/stdout and /dev/fd/N lead) is recognised before it is followed: its
// text is no path ("pipe:[…]") or names a file that must not be replaced
// under the program that holds it open.
Destination whereNameLeads(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        const std::string folder = folderOf(p);
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT && sameInode(folder.c_str(), "/proc/self/fd"))
                return {Destination::failed, p, -1, EBADF};  // a descriptor that is not open
            if (errno == ENOENT) return {Destination::file, p};
            return {Destination::failed, p, -1, errno};
        }
        if (!S_ISLNK(st.st_mode)) return {Destination::file, p};
        if (inProcFileSystem(folder)) {
            int fd = descriptorNumber(nameOf(p));
            if (fd >= 0 && sameInode(folder.c_str(), "/proc/self/fd"))
                return {Destination::ownDescriptor, p, fd};
            return {Destination::otherDescriptor, p};
        }
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
        if (n < 0) return {Destination::failed, p, -1, errno};
        text.resize(static_cast<std::size_t>(n));
        p = (!text.empty() && text[0] == '/') ? text : joined(folder, text);
    }
    return {Destination::failed, path, -1, ELOOP};
}

// /proc/self/fd is what gives an unnamed file its name at commit.
bool canNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string randomSuffix();

// Makes a new hidden file beside the target. A new target gets what a plain
// create gives (0666 less the umask); a replacement starts private and gets
// the old file's mode once its owner is set.
int createBeside(const std::string& base, bool replacing, std::string& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = base + randomSuffix();
        int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        replacing ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string randomSuffix() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >>= 5);
    }
    std::string s;
    for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
    return s;
}

}  // namespace

void allowUnnamedTemporaries(bool allow) { unnamedAllowed = allow; }

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const char* what, int err) { return failBecause(what, std::strerror(err)); }

bool OutputFile::failBecause(const char* what, const std::string& reason) {
    failed_ = true;
    error_ = std::string(what) + " '" + shownName_ + "': " + reason;
    return false;
}

bool OutputFile::open(const std::string& path, WhenFolderRefuses whenRefused) {
    abandon();
    error_.clear();
    failed_ = false;
    shownName_ = path;
    target_ = path;
    targetExists_ = false;
    targetIdentity_.reset();
    buffer_.reserve(kBufferSize);
    if (path.empty()) return fail("cannot create", ENOENT);

    const Destination to = whereNameLeads(path);
    switch (to.kind) {
        case Destination::failed: return fail("cannot write", to.err);
        case Destination::ownDescriptor: {
            int flags = ::fcntl(to.fd, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return fail("cannot write", EBADF);
            fd_ = to.fd;
            ownsFd_ = false;
            mode_ = Mode::inPlace;
            return true;
        }
        case Destination::otherDescriptor:
        case Destination::file: break;
    }
    target_ = to.path;

    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail("cannot create", EISDIR);

    if (to.kind == Destination::otherDescriptor || (exists && !S_ISREG(st.st_mode))) {
        // Devices, FIFOs, terminals, and what another program holds open:
        // written in place, and a file only ever appended to. O_NONBLOCK keeps
        // a FIFO without a reader from hanging us; it is cleared right after.
        int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        if (to.kind == Destination::otherDescriptor) flags |= O_APPEND;
        int fd = ::open(target_.c_str(), flags);
        // A FIFO without a reader says ENXIO; to the user that is a broken pipe.
        if (fd < 0)
            return fail("cannot open", errno == ENXIO && S_ISFIFO(st.st_mode) ? EPIPE : errno);
        int now = ::fcntl(fd, F_GETFL);
        if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
        fd_ = fd;
        ownsFd_ = true;
        mode_ = Mode::inPlace;
        return true;
    }

    if (exists) {
        // A file the user may not write is one the user meant to keep; that
        // its folder happens to allow a rename does not change that.
        if ((st.st_mode & S_IWUSR) == 0)
            return failBecause("cannot write", "the file is read-only");
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            return fail("cannot write", errno);
        if (st.st_nlink > 1)
            return failBecause("cannot write",
                               "it has " + std::to_string(st.st_nlink) +
                                   " hard links, and replacing it would split them");
        targetExists_ = true;
        targetIdentity_ = FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                       static_cast<std::uint64_t>(st.st_ino)};
        targetMode_ = st.st_mode & 07777;
        targetUid_ = st.st_uid;
        targetGid_ = st.st_gid;
    }

    const std::string folder = folderOf(target_);
    if (unnamedAllowed && canNameUnnamedFiles()) {
        int fd =
            ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, targetExists_ ? 0600 : 0666);
        if (fd >= 0) {
            fd_ = fd;
            ownsFd_ = true;
            mode_ = Mode::unnamed;
            prepareTemporary(fd);
            return true;
        }
        // Anything but "this file system cannot" is an answer for the named file too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            if (refusedByFolder(errno) && targetExists_ &&
                whenRefused == WhenFolderRefuses::rewriteInPlace)
                return openForRewrite();
            return fail("cannot create", errno);
        }
    }

    // The named file is made only when the first bytes are written out (in a
    // run, after the folders were searched); that one can be made is known now.
    std::string probe;
    int fd = createBeside(temporaryBase(), targetExists_, probe);
    if (fd < 0) {
        if (refusedByFolder(errno) && targetExists_ &&
            whenRefused == WhenFolderRefuses::rewriteInPlace)
            return openForRewrite();
        return fail("cannot create", errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    mode_ = Mode::named;
    return true;
}

bool OutputFile::openForRewrite() {
    const int fd = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail("cannot write", errno);
    fd_ = fd;
    ownsFd_ = true;
    mode_ = Mode::rewrite;
    return true;
}

namespace {

bool writeAllAt(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool OutputFile::commitRewrite() {
    const int fd = fd_;
    std::string old;
    char chunk[1 << 14];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(old.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            abandon();
            return fail("cannot read", err);
        }
        if (n == 0) break;
        old.append(chunk, static_cast<std::size_t>(n));
    }
    // Room first: a disk too full for the new content fails here, the old
    // content untouched. File systems without the call go on unreserved.
    if (buffer_.size() > old.size()) {
        const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(buffer_.size()));
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) {
            ::ftruncate(fd, static_cast<off_t>(old.size()));
            abandon();
            return fail("cannot write", err);
        }
    }
    if (!writeAllAt(fd, buffer_) || ::ftruncate(fd, static_cast<off_t>(buffer_.size())) != 0 ||
        ::fsync(fd) != 0) {
        const int err = errno;
        if (writeAllAt(fd, old)) {
            if (::ftruncate(fd, static_cast<off_t>(old.size())) == 0) ::fsync(fd);
        }
        abandon();
        return fail("cannot write", err);
    }
    fd_ = -1;
    mode_ = Mode::closed;
    buffer_.clear();
    if (::close(fd) != 0 && errno != EINTR) return fail("cannot write", errno);
    return true;
}

std::string OutputFile::temporaryBase() const {
    return joined(folderOf(target_), "." + nameOf(target_) + ".");
}

// A replacement gets the old file's owner, group and mode.
void OutputFile::prepareTemporary(int fd) {
    if (!targetExists_) return;
    if (targetUid_ != ::geteuid() || targetGid_ != ::getegid()) {
        // Only root may give a file away; others keep at least the group when
        // they belong to it. A change of owner clears set-id bits, so the mode
        // comes after.
        if (::fchown(fd, targetUid_, targetGid_) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), targetGid_) != 0) {
            // The new file stays the writer's, as any newly made file would.
        }
    }
    ::fchmod(fd, static_cast<mode_t>(targetMode_));
}

bool OutputFile::createNamedTemporary() {
    std::string temp;
    CleanupSignalsHeld held;
    int fd = createBeside(temporaryBase(), targetExists_, temp);
    if (fd < 0) return fail("cannot create", errno);
    tempSlot_ = registerTemporary(temp);
    tempPath_ = temp;
    fd_ = fd;
    ownsFd_ = true;
    prepareTemporary(fd);
    return true;
}

void OutputFile::openDescriptor(int fd, const std::string& name) {
    abandon();
    error_.clear();
    failed_ = false;
    shownName_ = name;
    target_ = name;
    targetExists_ = false;
    targetIdentity_.reset();
    fd_ = fd;
    ownsFd_ = false;
    mode_ = Mode::inPlace;
    buffer_.reserve(kBufferSize);
}

bool OutputFile::flushBuffer() {
    if (fd_ < 0 && mode_ == Mode::named && !createNamedTemporary()) return false;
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
    if (stopped() || failed_ || mode_ == Mode::closed) return false;
    if (mode_ == Mode::rewrite) {  // all of it held until commit
        buffer_.append(bytes);
        return true;
    }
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
    stopped();  // a stop given by now keeps the old file
    if (!failed_ && mode_ == Mode::rewrite) return commitRewrite();
    if (failed_ || mode_ == Mode::closed || !flushBuffer()) {
        abandon();
        return false;
    }
    if (mode_ == Mode::inPlace) {
        int fd = fd_;
        fd_ = -1;
        mode_ = Mode::closed;
        if (ownsFd_ && ::close(fd) != 0 && errno != EINTR) return fail("cannot write", errno);
        return true;
    }

    if (::fsync(fd_) != 0) {
        int err = errno;
        abandon();
        return fail("cannot write", err);
    }
    if (mode_ == Mode::unnamed) {
        // The unnamed file gets a hidden name beside the target for as long
        // as the rename takes; the name is in the signal table before it exists.
        const std::string procName = "/proc/self/fd/" + std::to_string(fd_);
        const std::string base = temporaryBase();
        int err = EEXIST;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            std::string name = base + randomSuffix();
            CleanupSignalsHeld held;
            tempSlot_ = registerTemporary(name);
            if (::linkat(AT_FDCWD, procName.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                tempPath_ = name;
                err = 0;
            } else {
                err = errno;
                unregisterTemporary(tempSlot_);
            }
        }
        if (err != 0) {
            abandon();
            return fail("cannot create", err);
        }
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        int err = errno;
        abandon();
        return fail("cannot write", err);
    }
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        abandon();
        return fail("cannot replace", err);
    }
    unregisterTemporary(tempSlot_);
    tempPath_.clear();
    mode_ = Mode::closed;
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    unregisterTemporary(tempSlot_);
    tempPath_.clear();
    buffer_.clear();
    mode_ = Mode::closed;
}

bool OutputFile::isTerminal() const { return fd_ >= 0 && ::isatty(fd_) != 0; }

std::optional<FileIdentity> OutputFile::oldFile() const {
    if (mode_ == Mode::inPlace) {
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)};
    }
    if (mode_ == Mode::closed || !targetExists_) return std::nullopt;
    return targetIdentity_;
}

}  // namespace kwelt::platform
