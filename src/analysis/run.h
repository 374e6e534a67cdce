// The analysis run: a path list in, one row of counts per path and the totals out.
// The window and kwelt-count share it, so the same path list gives the same table.
#pragma once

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

    std::size_t fileCount() const { return paths.size(); }
};

struct RunOptions {
    // Files counted at once; 0 means one per core. The rows never change order.
    unsigned jobs = 1;
    // Called on the calling thread before file i is counted (in path-list order)
    // with i and n, and not at all when n is 0. With several jobs, "before file
    // i" means once files 0..i-1 are all done.
    std::function<void(std::size_t i, std::size_t n)> progress;
};

RunResult runAnalysis(std::vector<std::string> paths, const RunOptions& options = {});

// The result table's texts, as the window's grid and the CSV file hold them.
// Row 0 is the header, rows 1..n the files, row n+1 the totals; 7 columns.
inline constexpr int kResultColumns = 7;
extern const char* const kResultHeaders[kResultColumns];
extern const char* const kTotalsLabel;  // "合計"

std::size_t resultRowCount(const RunResult& result);  // n + 2
std::string resultCellText(const RunResult& result, std::size_t row, int column);

// Plain signed decimal, no padding or separators.
std::string numberText(std::int64_t value);

}  // namespace kwelt
