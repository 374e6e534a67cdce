// What the browsing panel asks of the system besides the directory search:
// the process's working directory, and the file systems mounted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwelt::platform {

// The process's working directory, or the empty text when it has none.
std::string currentDirectory();

// Makes `path` the working directory. On failure nothing changes, and
// `reason` receives the system's words for why.
bool changeDirectory(const std::string& path, std::string& reason);

// Whether what `path` names belongs to a user other than the one this
// program runs as (git refuses such a repository until it is trusted).
// False when it cannot be looked at, and on Windows, where libgit2 tells.
bool ownedByAnotherUser(const std::string& path);

// The mount points the drive box offers: those of mountPointsFromTable() for
// the mount table of this process that are folders ("/" always).
std::vector<std::string> mountPoints();

// The mount points in the text of a mount table (/proc/self/mounts): "/"
// first, then each mount point of a file system on a device or a network
// share, in table order, once. Pseudo and in-memory file systems are left
// out. Whether each one is a folder is not checked here.
std::vector<std::string> mountPointsFromTable(std::string_view table);

}  // namespace kwelt::platform
