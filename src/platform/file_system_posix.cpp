/*
 * Asks the system for the working directory, a path's owner and the mounted file systems.
 * mountPoints() reads the mount table and passes its text to mountPointsFromTable(), which works
 * on the text alone; isFolder() then drops what is no folder. The working directory belongs to the
 * whole process, so changing it moves the base of relative paths in every thread.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/file_input.h"

namespace kwelt::platform {

namespace {

// "\040" and friends in a mount table stand for the byte with that octal code.
std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a space. A backslash without three octal
        // digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isNetworkFileSystem(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"nfs",        "nfs4", "cifs",     "smb3", "smbfs",
                                                  "fuse.sshfs", "9p",   "virtiofs", "afs"};
    for (std::string_view t : kTypes)
        if (type == t) return true;
    return false;
}

}  // namespace

std::string currentDirectory() {
    // With a null buffer getcwd allocates one of the needed size, which the caller must free.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    std::string dir(cwd);
    std::free(cwd);
    return dir;
}

bool changeDirectory(const std::string& path, std::string& reason) {
    if (::chdir(path.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

std::vector<std::string> mountPoints() {
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    // If the table cannot be opened, the text stays empty and the result is just "/".
    table << in.rdbuf();
    std::vector<std::string> points;
    for (std::string& point : mountPointsFromTable(table.str()))
        if (point == "/" || isFolder(point.c_str())) points.push_back(std::move(point));
    return points;
}

std::vector<std::string> mountPointsFromTable(std::string_view table) {
    std::vector<std::string> points{"/"};
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, point, type;
        if (!(fields >> source >> point >> type)) continue;
        // "tmpfs /run tmpfs" fails both tests and is left out; "host:/srv /mnt nfs4" has no
        // leading slash in its source but passes by its type.
        const bool onDevice = source.starts_with('/') && type != "squashfs";
        if (!onDevice && !isNetworkFileSystem(type)) continue;
        // Unescaped only after the split, as a decoded space would break the field in two.
        std::string mountPoint = unescapeMountField(point);
        if (mountPoint.empty() || mountPoint.front() != '/') continue;
        bool seen = false;
        for (const std::string& p : points) seen = seen || p == mountPoint;
        if (!seen) points.push_back(std::move(mountPoint));
    }
    return points;
}

bool ownedByAnotherUser(const std::string& path) {
    struct stat st;
    // Compares with the effective user, whose rights the process acts with.
    return ::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

}  // namespace kwelt::platform
