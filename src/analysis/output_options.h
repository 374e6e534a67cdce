// How a format writes, beyond the table itself.
#pragma once

#include <cstddef>

#include "analysis/encoding.h"
#include "analysis/report.h"

namespace kwelt {

struct OutputOptions {
    // For the text of CSV files; the system's own encoding writes the bytes
    // as they are (UTF-8 on Linux, CP932 on Japanese Windows).
    TextEncoding encoding = systemTextEncoding();
    ReportOptions report;  // which rows, in what order
    // The table format's line width in columns (0: no limit). Paths are
    // shortened in the middle to fit; numbers are never cut.
    std::size_t width = 0;
};

}  // namespace kwelt
