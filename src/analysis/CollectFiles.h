// Folder expansion: the paths one folder target selects.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "analysis/exclusions.h"
#include "analysis/path_sink.h"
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
// below the root, "C:\\name" below a Windows drive root).
// A folder that is missing or unreadable, or whose path is too long, adds
// nothing and reports nothing. Descending through a link into a folder that
// is already being expanded further up adds nothing; other links are followed,
// but one call enters one real folder (device and inode) at most
// kMaxFolderVisits times: beyond that the path that leads there adds nothing
// (see FolderWalk to learn which paths were cut).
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

// The same, leaving out every entry that `excluded` names: an excluded file
// is not appended and an excluded folder is neither entered nor appended.
// Relative paths are taken below `folder`. With no exclusion the paths are
// exactly those of the calls above.
void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  const Exclusions& excluded);
void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders,
                  const Exclusions& excluded, platform::DirectorySearch& search,
                  const std::atomic<bool>* stop = nullptr);

// How often one expansion enters the same real folder. Links multiply a
// walk: two sibling folders that link to each other double it at every
// level, so a tree of 2,047 folders gave over a million. Yet a folder shared
// on purpose (a common include folder linked into three components beside
// its own place) is entered four times, and users of such trees expect its
// files in each place. Four keeps such trees exactly as they were and bounds
// any walk by four times the folders and files it can reach.
inline constexpr unsigned kMaxFolderVisits = 4;

// What an expansion left out on the way, for the caller to tell the user.
struct WalkReport {
    // Paths of folders not entered because their real folder had been entered
    // kMaxFolderVisits times already in the same call; each path once, in the
    // order they were met. Calls append; nothing is removed.
    std::vector<std::string> cutLinks;
};

// How an expansion treats links.
struct FolderWalk {
    // False: no folder is entered through a symbolic link (a target that is
    // one is still entered, as the user named it).
    bool followLinks = true;
    // Where cut paths are recorded; null: they are not.
    WalkReport* report = nullptr;
};

// The same paths in the same order, each handed to `sink` the moment it is
// known rather than appended to a list: a run counts the first files while the
// rest of the tree is still being read.
void CollectFiles(const std::string& folder, const std::string& maskList, const PathSink& sink,
                  bool includeSubfolders, const Exclusions& excluded = Exclusions(),
                  const std::atomic<bool>* stop = nullptr, const FolderWalk& walk = FolderWalk());
void CollectFiles(const std::string& folder, const std::string& maskList, const PathSink& sink,
                  bool includeSubfolders, const Exclusions& excluded,
                  platform::DirectorySearch& search, const std::atomic<bool>* stop = nullptr,
                  const FolderWalk& walk = FolderWalk());

// The paths that the folder target (`folder`, `maskList`, with subfolders)
// would select among `tracked`, the paths of files relative to `folder`
// ("lib/x.c", as a version control system lists them), in the order the
// expansion gives them: each folder's subfolders first, depth first, then
// its own files mask by mask. As in the expansion, nothing below a hidden
// subfolder is taken and an entry that `excluded` names is left out with
// everything below it. Nothing is read from the file system.
void CollectTrackedFiles(const std::string& folder, const std::string& maskList,
                         const std::vector<std::string>& tracked, const Exclusions& excluded,
                         std::vector<std::string>& pathList);

}  // namespace kwelt
