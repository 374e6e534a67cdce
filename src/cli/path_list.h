// What a kwelt-count run counts: the command line's targets as Sources, in
// command-line order, expanded by the one expansion both programs use.
#pragma once

#include <string>

#include "analysis/sources.h"
#include "cli/options.h"
#include "cli/progress.h"

namespace kwelt::cli {

// The targets, masks and folder options of the command line as Sources.
Sources sourcesOf(const Options& options);

// Every file the targets give goes to `sink` as soon as it is known. False
// with a reason in `error` when a list file cannot be read or, with --git, a
// folder's repository cannot. Folders the expansions did not enter again (too
// many links to them) are added to `walked` when it is given.
bool buildPathList(const Options& options, Progress& progress, const PathSink& sink,
                   std::string& error, WalkReport* walked = nullptr);

}  // namespace kwelt::cli
