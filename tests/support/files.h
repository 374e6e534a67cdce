// The temporary tree every test builds its files in, and small file helpers.
// Standard C++ and POSIX only, so that the core, command-line and window tests
// all share it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt::test {

// `s` as one word for the shell.
inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes `bytes` as the whole file and gives its path back.
inline std::string writeAll(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A fresh folder under the temp folder ($TMPDIR or /tmp), open to every user
// so that a child that gave up root can reach it, and removed with all it
// holds at the end: also folders a test made unreadable, and trees deeper
// than a path can name. Paths are byte strings, made by plain concatenation.
// A step that cannot be done throws, and the test fails on it.
class TempTree {
public:
    explicit TempTree(std::string_view prefix = "kwelt-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        ::chmod(pattern.c_str(), 0755);
        path_ = pattern;
    }
    ~TempTree() {
        ::chmod(path_.c_str(), 0755);
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            removeContents(fd);
            ::close(fd);
        }
        ::rmdir(path_.c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const {
        std::string p = path_;
        p += '/';
        p += relative;
        return p;
    }

    // The file `relative` holding `bytes` (its folder must exist); its path.
    std::string file(std::string_view relative, std::string_view bytes = "int x;\n") const {
        const std::string p = *this / relative;
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) fail("cannot write", relative);
        return p;
    }
    // The folder `relative` and any missing folder above it; its path.
    std::string folder(std::string_view relative) const {
        const std::string p = *this / relative;
        std::error_code error;
        std::filesystem::create_directories(p, error);
        if (error || !std::filesystem::is_directory(p)) fail("cannot make the folder", relative);
        return p;
    }
    // A symbolic link `relative` holding `target` as it is given.
    std::string link(std::string_view relative, std::string_view target) const {
        const std::string p = *this / relative;
        if (::symlink(std::string(target).c_str(), p.c_str()) != 0) fail("cannot link", relative);
        return p;
    }
    std::string fifo(std::string_view relative) const {
        const std::string p = *this / relative;
        if (::mkfifo(p.c_str(), 0644) != 0) fail("cannot make the FIFO", relative);
        return p;
    }

    std::string read(std::string_view relative) const { return readAll(*this / relative); }
    bool exists(std::string_view relative) const {
        struct stat st;
        return ::lstat((*this / relative).c_str(), &st) == 0;
    }
    // The names in the tree's own folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    [[noreturn]] static void fail(const char* what, std::string_view relative) {
        throw std::runtime_error(std::string(what) + " " + std::string(relative));
    }

    // Empties the folder open as `fd` through handles rather than paths, giving
    // each folder back the permissions its removal needs.
    static void removeContents(int fd) {
        DIR* dir = ::fdopendir(::dup(fd));
        if (dir == nullptr) return;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names) {
            struct stat st;
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                ::fchmodat(fd, name.c_str(), 0755, 0);
                const int child =
                    ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {
                    removeContents(child);
                    ::close(child);
                }
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            } else {
                ::unlinkat(fd, name.c_str(), 0);
            }
        }
    }

    std::string path_;
};

}  // namespace kwelt::test
