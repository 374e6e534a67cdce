// Opening files for counting on Windows: CreateFileA, GetFileType,
// GetFileSizeEx and ReadFile. Only disk files are read: a folder is known from
// its attributes before any open, and a device or pipe (CON, NUL, COM1,
// \\.\pipe\...) from the type of its handle before any read, so nothing can
// block. The handle is kept as a C runtime descriptor (_open_osfhandle), so
// that one class serves both systems.
#include "platform/file_input.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace kwelt::platform {

namespace {

OpenStatus statusFromError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY: return OpenStatus::notFound;
        case ERROR_ACCESS_DENIED: return OpenStatus::accessDenied;
        default: return OpenStatus::otherError;
    }
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// GetFileAttributesA rather than the C library's stat, which refuses every
// path whose last byte is 0x5C: a folder named 表 (0x95 0x5C) among them.
bool isFolder(const char* path) {
    const DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {
// The volume and file index of `path` (links followed), as its handle tells them.
bool fileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = ::CreateFileA(path, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(handle, &info) != FALSE;
    ::CloseHandle(handle);
    return ok;
}

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}
}  // namespace

std::optional<FileIdentity> identityOf(const char* path) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!fileIdentity(path, info)) return std::nullopt;
    return identityFrom(info);
}

InputFile::~InputFile() { close(); }

OpenStatus InputFile::open(const char* path, bool) {
    close();
    if (path == nullptr || path[0] == '\0') return OpenStatus::noName;
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return OpenStatus::isFolder;
    // Others may read, write, rename or delete the file meanwhile, as they may
    // while the C library's text-mode reading has it open.
    HANDLE handle =
        ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return statusFromError(::GetLastError());
    LARGE_INTEGER size;
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return OpenStatus::notRegular;
    }
    if (!::GetFileSizeEx(handle, &size)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        return statusFromError(error);
    }
    if (BY_HANDLE_FILE_INFORMATION info;
        OpenWatch::anyWatch() && ::GetFileInformationByHandle(handle, &info))
        OpenWatch::noteOpened(identityFrom(info), path);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return OpenStatus::otherError;
    }
    fd_ = fd;
    size_ = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    return OpenStatus::ok;
}

long InputFile::read(char* buffer, std::size_t capacity) {
    constexpr std::size_t kLargestRead = 1u << 30;  // ReadFile counts in a DWORD
    const DWORD want = static_cast<DWORD>(capacity < kLargestRead ? capacity : kLargestRead);
    DWORD got = 0;
    if (!::ReadFile(handleOf(fd_), buffer, want, &got, nullptr)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<long>(got);
}

// Not wanted here yet: a large file is read in order, as every other.
long InputFile::readAt(std::uint64_t, char*, std::size_t) const { return -1; }

bool InputFile::rewind() {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return fd_ >= 0 && ::SetFilePointerEx(handleOf(fd_), start, nullptr, FILE_BEGIN) != FALSE;
}

void InputFile::close() {
    if (fd_ >= 0) ::_close(fd_);  // closes the handle too
    fd_ = -1;
    size_ = 0;
}

}  // namespace kwelt::platform
