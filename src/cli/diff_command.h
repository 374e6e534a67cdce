// kwelt-count --diff OLD NEW: two folders expanded as a count expands them
// (masks, -r), their files paired by relative path and compared line by line;
// kwelt-count --diff REV1 REV2 inside a git repository: the two revisions'
// trees expanded the same way, both read from git's objects.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/output_guard.h"
#include "cli/progress.h"
#include "platform/output_file.h"

namespace kwelt::cli {

// Compares the two folder targets of `options` and writes the diff table to
// `out` (opened; committed here). Returns the exit status as a count's: 0; 1
// when the output cannot be written; 2 for a usage error, whose message is
// put into `usage` for the caller to print, or, with `usage` left empty, for
// an input the arguments name that cannot be used (a --git folder outside a
// repository; the reason already on standard error); 3 when the whole table
// was written but some file could not be read (named on standard error).
// `guard` watches the output's old file: when it is one of the files
// compared, nothing is written (exit 1).
int runDiffCommand(const Options& options, platform::OutputFile& out, OutputGuard& guard,
                   Progress& progress, std::string& usage);

}  // namespace kwelt::cli
