// The table format: columns aligned for a terminal, a rule under the header
// and above the totals row.
#pragma once

#include <cstddef>
#include <span>

#include "analysis/table_shape.h"
#include "platform/output_file.h"

namespace kwelt {

// Writes `table` aligned; with `width` (0: no limit) the shortened column is
// cut in the middle so that lines fit, never below a dozen columns. Outside
// text (names) is escaped (escapeText): a control byte never reaches the
// terminal. False with out.error() set.
bool writeTextTable(platform::OutputFile& out, const TableShape& table, std::size_t width);
// Tables one after another, an empty line between them.
bool writeTextTable(platform::OutputFile& out, std::span<const TableShape* const> tables,
                    std::size_t width);

}  // namespace kwelt
