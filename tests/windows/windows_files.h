// Files, folders and program runs for the Windows tests, through the Windows
// API alone (ANSI functions: names are bytes of the system's code page, 932
// when the tests run under tools/wine-run.sh).
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/encoding.h"
#include "support/whole_file.h"

namespace kwelt::test {

// A name or text written in UTF-8 in this source, as the system's code page
// has it ("表" is 0x95 0x5C in code page 932).
inline std::string ansi(std::string_view utf8) {
    std::string out;
    // The target is fixed at code page 932, so these names match files on disk only while the ANSI
    // functions also work in 932. A character without a code there throws at once, before a test
    // can go on with a wrong name.
    if (!test::utf8ToCp932(utf8, out))
        throw std::runtime_error("no CP932 code for " + std::string(utf8));
    return out;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    // CREATE_ALWAYS cuts an existing file to nothing first, so shorter new content leaves no old
    // tail. An existing read-only file makes the call fail, and that throws below.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
    // The handle is closed by now, so throwing leaks nothing. A write that reports success but
    // took fewer bytes also counts as a failure.
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened gives this text instead of an exception, so a comparison in a
    // test fails and prints it.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with `got` at 0, which ends the loop. 5000 bytes
    // arrive as 4096 and then 904, with CR and zero bytes kept.
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(h);
    return bytes;
}

inline void makeFolder(const std::string& path) {
    if (!::CreateDirectoryA(path.c_str(), nullptr))
        throw std::runtime_error("cannot make folder " + path);
}

// The names in `folder`, "." and ".." left out, in the system's order.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
    // A folder that cannot be searched gives the same empty list as an empty one.
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled `data` with the first entry, so the body runs before the
    // first FindNextFileA.
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    return names;
}

// Removes everything in `folder` (read-only files too), and the folder itself
// unless `keep`.
inline void removeTree(const std::string& folder, bool keep = false) {
    // namesIn has collected the names and closed its search before the first deletion, so removing
    // entries cannot disturb the listing.
    for (const std::string& name : namesIn(folder)) {
        const std::string path = folder + "\\" + name;
        // Read before the reset below, which is there because DeleteFileA refuses read-only files.
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            removeTree(path);
        else
            ::DeleteFileA(path.c_str());
    }
    // RemoveDirectoryA takes only empty folders, so this comes last. `keep` holds for the
    // outermost folder alone: the recursive call leaves it false.
    if (!keep) ::RemoveDirectoryA(folder.c_str());
}

// A fresh folder in the temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH];
        const DWORD length = ::GetTempPathA(MAX_PATH, base);
        // With too small a buffer GetTempPathA returns the size it needs, so a length of MAX_PATH
        // or more means `base` holds no path.
        if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary folder");
        std::string folder(base, length);
        if (folder.back() == '\\') folder.pop_back();
        for (unsigned attempt = 0;; ++attempt) {
            // The process ID keeps test programs running side by side apart. Two folders made
            // within one tick differ in `attempt`: the second finds "-0" taken and gets "-1".
            path_ = folder + "\\kwelt-" + std::to_string(::GetCurrentProcessId()) + "-" +
                    std::to_string(::GetTickCount()) + "-" + std::to_string(attempt);
            if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
            if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
        }
    }
    ~TempFolder() { removeTree(path_); }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const {
        return path_ + "\\" + std::string(relative);
    }

private:
    std::string path_;
};

// `status` is the exit code, or 0xFFFFFFFF when the program could not be started; `out` and `err`
// are the raw bytes it wrote.
struct Outcome {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Runs kwelt-count.exe with `args` in `folder`, its standard output and error
// caught in files; each argument is passed in double quotes.
inline Outcome runCount(const std::vector<std::string>& args, const std::string& folder) {
    std::string exe = KWELT_COUNT_EXE;
    for (char& c : exe) c = c == '/' ? '\\' : c;
    std::string commandLine = "\"" + exe + "\"";
    for (const std::string& a : args) commandLine += " \"" + a + "\"";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The files lie beside `folder`, not in it, so neither a count of "." nor a listing by namesIn
    // meets them.
    const std::string outPath =
        folder + "\\..\\kwelt-stdout-" + std::to_string(::GetCurrentProcessId());
    const std::string errPath = outPath + "-err";
    HANDLE out = ::CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = ::CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A program that reads its standard input gets the end of file at once instead of waiting.
    HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Outcome outcome;
    if (::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.c_str(), &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &outcome.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        outcome.status = 0xFFFFFFFF;
    }
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    // The handles are closed first because they do not share deletion: DeleteFileA below would
    // fail while they were open.
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    ::DeleteFileA(outPath.c_str());
    ::DeleteFileA(errPath.c_str());
    return outcome;
}

}  // namespace kwelt::test
