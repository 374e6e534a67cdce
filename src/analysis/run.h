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

#include "analysis/path_sink.h"
#include "count/LineCounts.h"
#include "platform/file_input.h"

namespace kwelt {

// The outcome of one run. Row i (0-based) is paths[i] with counts[i]; the path
// list is moved in, so it is held once. Paths are byte strings, never decoded.
struct RunResult {
    std::vector<std::string> paths;
    std::vector<LineCounts> counts;
    std::vector<platform::OpenStatus> statuses;  // why a row is zeros, for messages
    LineCounts sums;
    // The run was stopped: the rows are the files counted until then, a
    // prefix of the path list, and the sums are theirs.
    bool stopped = false;

    std::size_t fileCount() const { return paths.size(); }
};

struct RunOptions {
    // Files counted at once; 0 means one per core. The rows never change order.
    unsigned jobs = 1;
    // Called on the calling thread before file i is counted (in path-list order)
    // with i and n, and not at all when n is 0. With several jobs, "before file
    // i" means once files 0..i-1 are all done.
    std::function<void(std::size_t i, std::size_t n)> progress;
    // When set and it turns true, no further file is started; files already
    // being counted are finished. Read between files, from any thread.
    const std::atomic<bool>* stop = nullptr;
    // Starts one worker thread; empty means std::thread. Where the system
    // refuses another thread (std::thread throws std::system_error under a
    // process or thread limit), the run goes on with the workers it has, down
    // to the calling thread alone. Tests put a refusing starter here.
    std::function<std::thread(std::function<void()> work)> startThread;
};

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
