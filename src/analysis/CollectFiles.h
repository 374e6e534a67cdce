// Folder expansion: the paths one folder target selects.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/exclusions.h"
#include "analysis/path_sink.h"
#include "platform/directory_search.h"

namespace kwelt {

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
    // Files of the folders searched that have a C or C++ name (kAllCppMasks)
    // that no mask of the search selected (and no exclusion left out): what a
    // narrow mask list missed. Calls add to it.
    std::size_t otherSources = 0;
    // Folders below the target left out as repositories of their own: those
    // holding ".git" (FolderWalk::ownWorkTree) and a revision's
    // submodules. Paths below the target, "/"-joined, in the order met;
    // calls append.
    std::vector<std::string> submodules;
};

// How an expansion treats links.
struct FolderWalk {
    // False: no folder is entered through a symbolic link (a target that is
    // one is still entered, as the user named it).
    bool followLinks = true;
    // Where cut paths are recorded; null: they are not.
    WalkReport* report = nullptr;
    // When given (the top of the target's work tree): a folder below the
    // target that holds ".git" and is not that top (a submodule's checkout,
    // a repository of its own) is not entered, as git's view of a work tree
    // holds none of its files; it goes to report->submodules. Empty: every
    // folder is entered.
    std::string ownWorkTree;
};

// Everything about one folder expansion beyond the folder and its masks.
struct CollectOptions {
    bool includeSubfolders = true;
    const Exclusions* excluded = nullptr;  // null: nothing is left out
    // When given and it turns true (from any thread), no further folder is
    // read: what was handed on stays, and the caller sees from `stop` that
    // the list is incomplete.
    const std::atomic<bool>* stop = nullptr;
    FolderWalk walk;
    platform::DirectorySearch* search = nullptr;  // null: the system's
};

// Hands to `sink`, the moment each is known, the paths that the folder
// target (`folder`, `maskList`) selects, so that a run counts the first
// files while the rest of the tree is still being read.
//
// With `includeSubfolders`, every entry of the folder that is neither hidden
// nor system (other than "." and "..") is expanded first, in search order and
// depth first, each with its own subfolders before its own files. Then the
// folder's own matches follow, mask by mask: every match of the first mask,
// then of the second, so a file two masks match comes twice. Masks match
// hidden and system entries, folders, and "." and ".." alike. An entry that
// `excluded` names is not handed on, and an excluded folder is not entered;
// relative paths are taken below `folder`.
//
// Paths are platform::joinPath(folder, name), never normalised ("//name"
// below the root, "C:\\name" below a Windows drive root).
// A folder that is missing or unreadable, or whose path is too long, adds
// nothing and reports nothing. Descending through a link into a folder that
// is already being expanded further up adds nothing; other links are followed,
// but one call enters one real folder (device and inode) at most
// kMaxFolderVisits times: beyond that the path that leads there adds nothing
// and is recorded in `walk.report`.
void CollectFiles(const std::string& folder, const std::string& maskList, const PathSink& sink,
                  const CollectOptions& options = {});

// The same paths appended to `pathList` (nothing when it is null), which is
// never reordered, sorted or de-duplicated.
void CollectFiles(const std::string& folder, const std::string& maskList,
                  std::vector<std::string>* pathList, bool includeSubfolders);

// Whether a walk enters the folder `name` at `relativePath` below the target:
// no hidden folder, no "." or "..", nothing `excluded` (may be null) names.
// The disk walk and the walks over listed trees (tracked files, revisions)
// leave out the same folders.
bool entersFolder(std::string_view name, std::string_view relativePath, const Exclusions* excluded);

// The order in which the expansion of a folder target would give the files
// `relativePaths` (paths below the target, "/"-joined, as a version control
// system lists them, in any order): indices into `relativePaths`, each
// folder's subfolders first, depth first, then its own files mask by mask
// (an index twice when two masks match it). Nothing below a folder the walk
// does not enter (entersFolder) is taken, nor an excluded file, nor, without
// `includeSubfolders`, anything below a subfolder. Nothing is read from the
// file system.
std::vector<std::size_t> orderAsExpanded(const std::string& maskList,
                                         const std::vector<std::string>& relativePaths,
                                         bool includeSubfolders, const Exclusions& excluded);

}  // namespace kwelt
