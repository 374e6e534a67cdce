// Opening files for counting: the only place the core asks the OS for a source file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kwelt::platform {

// Why a file gave no bytes to count. Callers that only want counts ignore it;
// kwelt-count prints it.
enum class OpenStatus {
    ok,
    noName,    // an empty path
    notFound,  // missing, or a component is not a folder
    accessDenied,
    isFolder,
    notRegular,  // FIFO, device or socket: never opened, so it can never block
    readError,   // opened, but a read failed part-way
    otherError,
};

const char* describe(OpenStatus status);

// Whether a status means that the file could not be read (kwelt-count's exit
// status 3). A folder or a special file that a mask selects gets its row of
// zeros, as in the window, and is no failure.
inline bool isReadFailure(OpenStatus status) {
    return status != OpenStatus::ok && status != OpenStatus::isFolder &&
           status != OpenStatus::notRegular;
}

// Whether `path` names a folder, links followed. A path that cannot be
// stat'ed is no folder.
bool isFolder(const char* path);

// Whether both paths can be stat'ed (links followed) and name the same object:
// one folder given twice under two spellings, or through a link.
bool sameObject(const char* a, const char* b);

// Which file a name leads to, as the system tells files apart: device and
// inode, or on Windows the volume's serial number and the file's index. Two
// names of one file (a link, another spelling, a bind mount) have one identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names, links followed; nothing when it cannot
// be looked at.
std::optional<FileIdentity> identityOf(const char* path);

// A file no InputFile should open: the old file an output is about to
// replace, which a run reading it would lose. While the watch lives, every
// open compares the file it opened with the watched one, from the look at
// the opened handle it takes anyway, so the file is caught under any name and
// the other opens pay nothing. One watch at a time; not copied.
class OpenWatch {
public:
    explicit OpenWatch(FileIdentity watched);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Turns true once the watched file has been opened; a run can take it as
    // its stop, since its rows are then of no use.
    const std::atomic<bool>& seen() const { return seen_; }
    // The name the watched file was first opened by; empty while it was not.
    std::string openedAs() const;

    // Called by InputFile::open with what it opened, when a watch is on.
    static void noteOpened(const FileIdentity& opened, const char* path);
    static bool anyWatch() { return current_.load(std::memory_order_acquire) != nullptr; }

private:
    static std::atomic<OpenWatch*> current_;
    const FileIdentity watched_;
    std::atomic<bool> seen_{false};
    mutable std::mutex mutex_;
    std::string openedAs_;
};

// A read-only handle on a regular file, read as it stood when it was opened.
// Opening never blocks: FIFOs, devices and sockets are refused from their
// stat (or from the listing of their folder) before anything opens them.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` (a NUL-terminated byte string) if it names a regular file.
    // `listedAsRegularFile`: the caller's listing of the folder has just shown
    // the name as a regular file itself (no link), so it is not looked at
    // again before the open; what the open gives is checked all the same.
    OpenStatus open(const char* path, bool listedAsRegularFile = false);

    // Size from the open handle's stat; 0 when unknown.
    std::uint64_t size() const { return size_; }

    // Reads up to `capacity` bytes. Returns the count, 0 at the end, -1 on error
    // (interrupted reads are retried). The end is the size seen at open, or
    // sooner if the file was cut shorter: bytes appended meanwhile are never
    // read, so a file that keeps growing is still finished, and a file of size
    // 0 (as /proc shows its files) gives nothing.
    long read(char* buffer, std::size_t capacity);

    // Reads up to `capacity` bytes from `offset` on, leaving the place read()
    // goes on from as it was; several threads may call it at once. Returns
    // the count, 0 at the end (the size seen at open), -1 on error or where
    // the system has no such read (the caller then reads in order).
    long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const;

    // Goes back to the first byte, for a second pass over the same file.
    bool rewind();

    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;  // of size_, not read yet
};

}  // namespace kwelt::platform
