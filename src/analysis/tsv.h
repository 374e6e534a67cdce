// Rows of the result table as tab-separated text, the form a spreadsheet
// takes from the clipboard.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/result_table.h"

namespace kwelt {

// The header row, then each of `rows` (table rows, 1..n+1, in the order
// given), each of the seven cells separated by a tab and every line ended by
// LF. A cell holding a tab, a line end or a double quote is put in double
// quotes with its quotes doubled, so a path with such bytes stays one cell.
// Rows outside the table are left out.
std::string tsvText(const ResultTable& table, const std::vector<std::size_t>& rows);

}  // namespace kwelt
