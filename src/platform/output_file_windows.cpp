// Writing a whole file on Windows so that a failure never leaves a
// half-written one behind: the new content goes to a file of our own made
// with CreateFileA(CREATE_NEW) in the target's folder, is written with
// WriteFile and flushed with FlushFileBuffers, and MoveFileExA (replace
// existing, write through) puts it in the target's place. A device (NUL, CON,
// a pipe) is written in place. A read-only file is refused and stays as it
// was: replacing it would take away the protection its owner gave it.
//
// Handles are kept as C runtime descriptors (_open_osfhandle), so that one
// class serves both systems; `err` of fail() is a Windows error code here.
#include "platform/output_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/code_page.h"

namespace kwelt::platform {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The system's words for `error`, without the line end it puts behind them.
std::string systemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(error);
    return message;
}

// The length of the folder part of `path`, its last separator (or the colon
// of "C:name") included; 0 when the path is a bare name. Read a character at
// a time: the second byte of 表 is 0x5C, a backslash.
std::size_t folderPartLength(const std::string& path) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); i += characterLength(path, i)) {
        if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) end = i + 1;
    }
    return end;
}

int descriptorOf(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const char* what, int err) {
    failed_ = true;
    error_ = std::string(what) + " '" + shownName_ + "': " + systemMessage(static_cast<DWORD>(err));
    return false;
}

// A read-only folder does not stop a file in it from being replaced on
// Windows (the folder's attribute means nothing there): no in-place fallback.
bool OutputFile::open(const std::string& path, WhenFolderRefuses) {
    abandon();
    error_.clear();
    failed_ = false;
    shownName_ = path;
    target_ = path;
    targetIdentity_.reset();
    buffer_.reserve(kBufferSize);
    if (path.empty()) return fail("cannot create", ERROR_PATH_NOT_FOUND);

    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failWith("cannot create '" + path + "': is a folder");
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return failWith("cannot replace '" + path + "': the file is read-only");

    // Whatever opens as something other than a disk file is a device (NUL,
    // CON, COM1, a pipe, which have no attributes to ask for): written in
    // place, never replaced. A disk file is only looked at here; it is
    // replaced at commit. One that cannot even be opened for writing (in use
    // by another program, access denied) is refused now, before any work.
    HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        if (::GetFileType(probe) != FILE_TYPE_DISK) {
            const int fd = descriptorOf(probe);
            if (fd < 0) return fail("cannot open", ERROR_TOO_MANY_OPEN_FILES);
            fd_ = fd;
            ownsFd_ = true;
            return true;
        }
        ::CloseHandle(probe);
    } else if (exists) {
        return fail("cannot replace", ::GetLastError());
    }

    if (exists) targetIdentity_ = identityOf(path.c_str());

    const std::size_t folderLength = folderPartLength(path);
    const std::string folder = path.substr(0, folderLength);
    const std::string name = path.substr(folderLength);
    // A name of our own beside the target, never one that exists: CREATE_NEW
    // fails rather than open a file someone else made meanwhile.
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%lx%lx.tmp",
                      static_cast<unsigned long>(::GetCurrentProcessId()),
                      static_cast<unsigned long>(::InterlockedIncrement(&counter)));
        std::string temp = folder + "." + name + suffix;
        HANDLE handle = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return fail("cannot create", error);
        }
        const int fd = descriptorOf(handle);
        if (fd < 0) {
            ::DeleteFileA(temp.c_str());
            return fail("cannot create", ERROR_TOO_MANY_OPEN_FILES);
        }
        fd_ = fd;
        ownsFd_ = true;
        tempPath_ = temp;
        return true;
    }
    return fail("cannot create", ERROR_FILE_EXISTS);
}

void OutputFile::openDescriptor(int fd, const std::string& name) {
    abandon();
    error_.clear();
    failed_ = false;
    shownName_ = name;
    target_ = name;
    targetIdentity_.reset();
    // Bytes as they are: no CR before each LF, no end at a Ctrl-Z.
    ::_setmode(fd, _O_BINARY);
    fd_ = fd;
    ownsFd_ = false;
    buffer_.reserve(kBufferSize);
}

bool OutputFile::flushBuffer() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    HANDLE handle = handleOf(fd_);
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, p, chunk, &written, nullptr))
            return fail("cannot write", ::GetLastError());
        if (written == 0) return fail("cannot write", ERROR_WRITE_FAULT);
        p += written;
        left -= written;
    }
    buffer_.clear();
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (stopped() || failed_ || fd_ < 0) return false;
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
    if (failed_ || fd_ < 0) {
        abandon();
        return false;
    }
    if (!flushBuffer()) {
        abandon();
        return false;
    }
    if (!tempPath_.empty()) {
        if (!::FlushFileBuffers(handleOf(fd_))) {
            const DWORD error = ::GetLastError();
            abandon();
            return fail("cannot write", static_cast<int>(error));
        }
        const int fd = fd_;
        fd_ = -1;
        ::_close(fd);
        if (!::MoveFileExA(tempPath_.c_str(), target_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            ::DeleteFileA(tempPath_.c_str());
            tempPath_.clear();
            return fail("cannot replace", static_cast<int>(error));
        }
        tempPath_.clear();
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    if (ownsFd_) ::_close(fd);
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0 && ownsFd_) ::_close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::DeleteFileA(tempPath_.c_str());
    tempPath_.clear();
    buffer_.clear();
}

bool OutputFile::isTerminal() const { return fd_ >= 0 && ::_isatty(fd_) != 0; }

std::optional<FileIdentity> OutputFile::oldFile() const {
    if (fd_ < 0) return std::nullopt;
    if (!tempPath_.empty()) return targetIdentity_;
    const HANDLE handle = handleOf(fd_);
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace kwelt::platform
