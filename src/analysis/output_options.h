// How a format writes, beyond the table itself.
#pragma once

#include <cstddef>
#include <optional>

#include "analysis/encoding.h"
#include "analysis/report.h"
#include "analysis/report_facts.h"

namespace kwelt {

struct OutputOptions {
    // For the text of CSV files; the system's own encoding writes the bytes
    // as they are (UTF-8 on Linux, CP932 on Japanese Windows).
    TextEncoding encoding = systemTextEncoding();
    ReportOptions report;  // which rows, in what order
    // The table format's line width in columns (0: no limit). Paths are
    // shortened in the middle to fit; numbers are never cut.
    std::size_t width = 0;
    // What a count's report states about itself (its JSON, and its summary
    // view in the table and the workbook; never its CSV). Diffs and
    // histories carry their own in their results.
    std::optional<ReportFacts> facts;
};

}  // namespace kwelt
