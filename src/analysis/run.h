// The analysis run: a path list in, one row of counts per path and the totals out.
// The window and kwelt-count share it, so the same path list gives the same table.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
};

RunResult runAnalysis(std::vector<std::string> paths, const RunOptions& options = {});

}  // namespace kwelt
