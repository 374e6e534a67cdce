// Path texts: how a folder text and a name make a path, and how the browsing
// panel cleans the folder texts it shows. Pure text work; nothing is asked of
// the file system.
//
// A folder text has no trailing separator, except the root "/", which is
// nothing but one. Paths are never normalised once made, so below the root
// they carry a doubled separator ("//name") in every path list, table and file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt::platform {

// The longest path the system takes, in bytes, its final NUL included
// (PATH_MAX): a longer text names no file.
std::size_t pathLimit();

// `folder`, "/" and `name`, by plain concatenation ("//name" below "/").
std::string joinPath(std::string_view folder, std::string_view name);
// The same into `out`, reusing its storage.
void joinPathInto(std::string& out, std::string_view folder, std::string_view name);

// An absolute folder text without ".", "..", doubled or trailing separators
// ("/" stays "/"). A relative `text` is taken from `base`.
std::string normalizeFolderPath(std::string_view text, std::string_view base);

// The folder text of the subfolder `name` of the clean folder text `folder`,
// as the browsing panel lists it and a folder target keeps it: joined, then
// cleaned, so the root's subfolders are "/usr" rather than "//usr".
std::string subfolderPath(std::string_view folder, std::string_view name);

// Of `mountPoints`, the longest that holds `folder` (the folder itself or a
// folder below it); "" when none does.
std::string mountPointOf(std::string_view folder, const std::vector<std::string>& mountPoints);

// Whether `text` holds a path separator ("/"; on Windows also "\\", but never
// the second byte of a double-byte character), so that it is more than a name.
bool holdsSeparator(std::string_view text);

}  // namespace kwelt::platform
