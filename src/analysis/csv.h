// The CSV format: every row of a table as one line of fields, LF line ends;
// the window's exports and kwelt-count's csv format, of counts and of diffs,
// all come from here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analysis/encoding.h"
#include "analysis/table_shape.h"
#include "platform/output_file.h"

namespace kwelt {

// Appends one field: quoted (with inner quotes doubled) when it holds a byte
// 0x01..0x20, a double quote or a comma; bare otherwise.
void appendCsvField(std::string& line, std::string_view text);

// Writes every row of `table` to `out` (already opened) in `encoding`:
// UTF-8 as the table holds it, the same behind a byte order mark, or CP932.
// A cell that CP932 cannot hold fails the write, naming the cell, before a
// byte is written. False with out.error() set on failure; commit is the
// caller's.
bool writeCsv(platform::OutputFile& out, const TableShape& table, TextEncoding encoding);
// Tables one after another (a report's summary blocks, then its table), an
// empty line between them.
bool writeCsv(platform::OutputFile& out, std::span<const TableShape* const> tables,
              TextEncoding encoding);

}  // namespace kwelt
