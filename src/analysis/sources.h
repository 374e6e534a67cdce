// What to count or compare, as a plain value both programs fill in: folder
// targets with their masks, subfolders, exclusions and link choice, files,
// lists of files, the tracked files of a repository and the tree of a git
// revision. expandSources is the one way from such a value to the files in
// the order a run gives them rows; nothing else expands targets.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/exclusions.h"
#include "analysis/path_sink.h"

namespace kwelt {

// How folder targets (and revisions' trees) are searched.
struct FolderChoice {
    bool recursive = true;  // subfolders too
    // What is left out. Copies share the record of which globs matched, so a
    // caller keeping one can ask it afterwards which left nothing out.
    Exclusions excluded;
    bool followLinks = true;   // false: no folder entered through a link
    bool trackedOnly = false;  // only the files git tracks in the folder's repository
    // When given (the top of the folder targets' work tree): folders below a
    // folder target that hold ".git" other than it (submodules, repositories
    // of their own) are not entered (FolderWalk::ownWorkTree); a diff gives
    // it to a folder compared with a revision.
    std::string ownWorkTree;
};

struct Source {
    enum class Kind {
        target,    // a folder when it is one, otherwise a file (kwelt-count's targets)
        folder,    // a folder target; a folder that cannot be read gives nothing
        file,      // counted as given
        list,      // a file naming one path per line (or per NUL); "-": standard input
        revision,  // the tree of a git revision, read from the repository's objects
    };
    Kind kind = Kind::target;
    std::string text;  // the path, the list's name or the revision
    // Folder targets and revisions: their own mask list; empty: Sources::masks.
    std::string masks;
    // Revisions: a folder inside the repository ("." when empty).
    std::string repository;
    // How a report names the version when not by `text`: a commit found for
    // a moment is named by the moment ("2025/10/31 時点"), not by its id.
    std::string name;

    static Source of(Kind kind, std::string text, std::string masks = {}) {
        Source s;
        s.kind = kind;
        s.text = std::move(text);
        s.masks = std::move(masks);
        return s;
    }
};

struct Sources {
    std::vector<Source> items;
    std::string masks;  // for folder targets and revisions without their own
    FolderChoice folders;
    bool nullSeparatedLists = false;  // list files end each path with NUL (find -print0)
};

// One file to count: a path on disk, or a file of a revision's tree (its path
// relative to the tree's root and the raw id of its contents).
struct SourceFile {
    std::string path;
    std::string blob;                   // empty for a file on disk
    PathKind kind = PathKind::unknown;  // of a file on disk, as its folder's listing told
};
using SourceSink = std::function<void(SourceFile&& file)>;

// What an expansion tells the caller beside the files.
struct ExpandHooks {
    const std::atomic<bool>* stop = nullptr;  // turns true: no further folder is read
    WalkReport* walked = nullptr;             // links not followed
    // What is being read now ("searching src"), for a progress line.
    std::function<void(const std::string& what)> status;
};

// Hands every file of `sources` to `sink`, in order: items in turn, each
// folder expanded as CollectFiles expands it (or, for tracked files and
// revisions, in the same order over the listed tree), lists read line by
// line. False with a reason in `error` when a list, a repository or a
// revision cannot be read; what was handed on before stays.
bool expandSources(const Sources& sources, const SourceSink& sink, const ExpandHooks& hooks,
                   std::string& error);

// The same for callers that take paths on disk only (a revision's files come
// as their relative paths).
bool expandSources(const Sources& sources, const PathSink& sink, const ExpandHooks& hooks,
                   std::string& error);

// One path per line; a trailing CR (a list saved on Windows) and empty lines
// are dropped. With `nullSeparated` each path ends with a NUL instead, and
// is taken as it is (a CR is part of it). "-" is standard input. A line that
// holds a NUL or is too long for a path is an error naming its number.
bool readList(const std::string& name, bool nullSeparated, const PathSink& sink,
              std::string& error);

}  // namespace kwelt
