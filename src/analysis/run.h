// The analysis run: a path list in, one row of counts per path and the totals out.
// The window and kwelt-count share it, so the same path list gives the same table.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/path_list.h"
#include "analysis/path_sink.h"
#include "analysis/worker_pool.h"
#include "count/LineCounts.h"
#include "platform/file_input.h"

namespace kwelt {

// The outcome of one run. Row i (0-based) is paths[i] with counts[i]. Paths
// are byte strings, never decoded.
struct RunResult {
    PathList paths;
    std::vector<LineCounts> counts;
    std::vector<platform::OpenStatus> statuses;  // why a row is zeros, for messages
    LineCounts sums;
    // The run was stopped: the rows are the files counted until then, a
    // prefix of the path list, and the sums are theirs.
    bool stopped = false;

    std::size_t fileCount() const { return paths.size(); }
};

// Jobs, progress, stop and thread starting, as for every job on the pool.
using RunOptions = PoolOptions;

RunResult runAnalysis(std::vector<std::string> paths, const RunOptions& options = {});

// Produces a run's path list in order, handing each path on as soon as it is
// known. It runs on the calling thread.
using PathSource = std::function<void(const PathSink& sink)>;

// The run over the paths `source` produces, counted while the source still
// goes on: `jobs` workers take each path as it arrives, so reading the folders
// and reading the files overlap. The result is that of runAnalysis over the
// whole list. The total is known only once the source has ended, so progress
// starts then (a gauge stays at 0 while the folders are read) and makes the
// same calls runAnalysis makes, every i in turn. A stop ends it as it ends
// runAnalysis: the rows are the files counted by then. What the source throws
// ends the run and reaches the caller once the workers have stopped.
RunResult runAnalysisFrom(const PathSource& source, const RunOptions& options = {});

}  // namespace kwelt
