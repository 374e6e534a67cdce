// kwelt-count --history [RANGE] [FOLDER...]: step counts through the
// first-parent chain of a revision, one row per period (history.h).
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/progress.h"
#include "platform/output_file.h"

namespace kwelt::cli {

// Writes the history table to `out` (opened; committed here). Exit statuses
// as for a count: 0; 1 when the output cannot be written; 2 for a usage
// error, whose message is put in `usage` (a bad combination of targets), or
// with `usage` empty for an input that cannot be used (no repository, an
// unknown revision, an empty range, a shallow history of one commit; said on
// standard error); 3 when the table was written but some version of a file could not
// be read (named on standard error).
int runHistoryCommand(const Options& options, platform::OutputFile& out, Progress& progress,
                      std::string& usage);

}  // namespace kwelt::cli
