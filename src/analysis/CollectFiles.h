// Folder expansion: the paths one folder target selects.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/directory_search.h"

namespace kwelt {

// Appends to `pathList` the paths that the folder target (`folder`,
// `maskList`) selects; does nothing when `pathList` is null. Never reorders,
// sorts, removes or de-duplicates what is there or what it adds.
//
// With `includeSubfolders`, every entry of the folder that is neither hidden
// nor system (other than "." and "..") is expanded first, in search order and
// depth first, each with its own subfolders before its own files. Then the
// folder's own matches follow, mask by mask: every match of the first mask,
// then of the second, so a file two masks match comes twice. Masks match
// hidden and system entries, folders, and "." and ".." alike.
//
// Paths are platform::joinPath(folder, name), never normalised ("//name"
// below the root).
// A folder that is missing or unreadable, or whose path is too long, adds
// nothing and reports nothing. Descending through a link into a folder that
// is already being expanded further up adds nothing; other links are followed.
//
// When `stop` is given and turns true (from any thread), no further folder is
// read: what was added stays, and the caller sees from `stop` that the list
// is incomplete.
void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  const std::atomic<bool>* stop = nullptr);

// The same over a given directory search; the one above uses the system's.
void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  platform::DirectorySearch& search, const std::atomic<bool>* stop = nullptr);

}  // namespace kwelt
