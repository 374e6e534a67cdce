// The path list of a kwelt-count run, built from the targets in command-line
// order as the window builds it: folders expanded by the folder-analysis
// rules, list files read line by line, everything else taken as a file.
// Each path goes to the sink as soon as it is known, so counting can start
// while folders and lists are still being read.
#pragma once

#include <string>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/exclusions.h"
#include "analysis/path_sink.h"
#include "cli/options.h"
#include "cli/progress.h"

namespace kwelt::cli {

// Folder targets are expanded (with --git: the tracked files), leaving out
// what --exclude names; every path goes to `sink` as soon as it is known.
// False with a reason in `error` when a list file cannot be read or, with
// --git, a folder's repository cannot. Folders the expansions did not enter
// again (too many links to them) are added to `walked` when it is given.
bool buildPathList(const Options& options, Progress& progress, const PathSink& sink,
                   std::string& error, WalkReport* walked = nullptr);

// One folder target's files: with --git the tracked ones, otherwise those a
// search finds; the masks, -r and `excluded` apply either way. False with a
// reason in `error` when, with --git, the folder's repository cannot be read.
bool expandFolder(const Options& options, const std::string& folder, const Exclusions& excluded,
                  Progress& progress, const PathSink& sink, std::string& error,
                  WalkReport* walked = nullptr);
bool expandFolder(const Options& options, const std::string& folder, const Exclusions& excluded,
                  Progress& progress, std::vector<std::string>& paths, std::string& error,
                  WalkReport* walked = nullptr);

// One path per line; a trailing CR (a list saved on Windows) and empty lines
// are dropped. With `nullSeparated` each path ends with a NUL instead, and
// is taken as it is (a CR is part of it). "-" is standard input. A line that
// holds a NUL or is too long for a path is an error naming its number.
bool readList(const std::string& name, bool nullSeparated, const PathSink& sink,
              std::string& error);

}  // namespace kwelt::cli
