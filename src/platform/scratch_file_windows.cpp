// Scratch files for libxlsxwriter on Windows, in the user's temporary folder.
// Windows has no unnamed files and no stdio streams of one's own making: the
// scratch file is a named one the library may open itself (removed when done
// with), each spool a file the system deletes when its stream is closed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/scratch_file.h"

namespace kwelt::platform {

namespace {

std::string temporaryFolder() {
    char folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string out(folder, length);
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

std::string lastError() {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length) : "";
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

ScratchFile::~ScratchFile() {
    if (!path_.empty()) ::DeleteFileA(path_.c_str());
}

bool ScratchFile::create() {
    const std::string folder = temporaryFolder();
    char name[MAX_PATH + 1];
    // Makes the file (empty), so that no other program takes the name.
    if (::GetTempFileNameA(folder.c_str(), "kwx", 0, name) == 0) {
        error_ = "cannot create a scratch file in '" + folder + "': " + lastError();
        return false;
    }
    path_ = name;
    return true;
}

bool ScratchFile::copyTo(OutputFile& out) {
    if (path_.empty()) return out.failWith("no scratch file to copy");
    HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return out.failWith("cannot read the scratch file '" + path_ + "': " + lastError());
    std::string chunk(1 << 16, '\0');
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            ok = out.failWith("cannot read the scratch file '" + path_ + "': " + lastError());
            break;
        }
        if (got == 0) break;
        if (!out.write(std::string_view(chunk.data(), got))) {
            ok = false;
            break;
        }
    }
    ::CloseHandle(file);
    return ok;
}

CheckedSpools::~CheckedSpools() {
    while (!open_.empty()) {
        std::fclose(open_.back().second);
        open_.pop_back();
    }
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
    if (error_.empty())
        error_ = std::string("cannot ") + what + " a temporary file in '" + folder_ +
                 "': " + std::strerror(err);
}

// The streams are the C library's own over a file the system deletes once it
// is closed. Unlike the Linux streams their writes are not seen one by one:
// the library closes them itself, so they are never in open_ (nothing here
// would know when one goes).
std::FILE* CheckedSpools::open() {
    if (folder_.empty()) folder_ = temporaryFolder();
    char name[MAX_PATH + 1];
    if (::GetTempFileNameA(folder_.c_str(), "kws", 0, name) == 0) {
        fail("create", EACCES);
        return nullptr;
    }
    HANDLE file = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ::DeleteFileA(name);
        fail("create", EACCES);
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        fail("open", errno);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "w+b");
    if (stream == nullptr) {
        ::_close(fd);
        fail("open", errno);
        return nullptr;
    }
    ++opened_;
    return stream;
}

}  // namespace kwelt::platform
