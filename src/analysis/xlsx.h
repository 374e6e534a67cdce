// The xlsx format: the result table (or the diff table) as an Excel workbook,
// written by libxlsxwriter. One sheet, "解析結果" (the diff's "差分結果"): the
// header row (bold, frozen, with an autofilter), one row per file and the
// "合計" row in the table's order; "No." and the counts are numbers, paths
// and statuses text as the CSV has them (bytes that are not UTF-8 shown as
// U+FFFD, since a workbook holds only UTF-8).
#pragma once

#include <string_view>

#include "analysis/table_shape.h"
#include "platform/output_file.h"

namespace kwelt {

// Writes `table` as a workbook of one sheet to `out` (already opened).
// libxlsxwriter writes only to a file it opens by name, so it writes to a
// private scratch file whose bytes are then copied to `out`: the target is
// still replaced only by the caller's commit. False with out.error() set.
bool writeXlsx(platform::OutputFile& out, const TableShape& table);

}  // namespace kwelt
