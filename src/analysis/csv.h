// The CSV format: every row of the result table as one line of 7 fields, LF
// line ends, no byte order mark; the window's export and kwelt-count's csv
// format both come from here.
#pragma once

#include <string>
#include <string_view>

#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"

namespace kwelt {

// Appends one field: quoted (with inner quotes doubled) when it holds a byte
// 0x01..0x20, a double quote or a comma; bare otherwise.
void appendCsvField(std::string& line, std::string_view text);

// Appends the line of table row `row` (header, file or totals), LF included.
void appendCsvRow(std::string& out, const ResultTable& table, std::size_t row);

// The whole file's bytes.
std::string csvText(const ResultTable& table);

// Writes the report of the table (options.report) to `out` (already opened)
// in `options.encoding`:
// UTF-8 as the table holds it, the same behind a byte order mark, or CP932.
// A cell that CP932 cannot hold fails the write, naming the cell, before a
// byte is written. False with out.error() set on failure; commit is the
// caller's.
bool writeCsv(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options);

}  // namespace kwelt
