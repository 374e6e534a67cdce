// The xlsx format: the result table (or the diff table) as an Excel workbook,
// written by libxlsxwriter. A count is one sheet, "解析結果"; a diff three
// ("集計", "フォルダ別", "ファイル別", see diff_report.h). A table's sheet has
// the header row (bold, frozen, with an autofilter), one row per entry and
// the "合計" row in the table's order; "No." and the counts are numbers, paths
// and statuses text as the CSV has them (bytes that are not UTF-8 shown as
// U+FFFD, since a workbook holds only UTF-8).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/table_shape.h"
#include "platform/output_file.h"

namespace kwelt {

// Writes the sheets as a workbook to `out` (already opened): each sheet's
// blocks one under another, a blank row between. A sheet of one table (a
// block with a totals row) gets its header frozen and a filter over the
// header and the entries.
bool writeXlsx(platform::OutputFile& out, std::span<const TableSheet> sheets);

// Writes `table` as a workbook of one sheet to `out` (already opened).
// libxlsxwriter writes only to a file it opens by name, so it writes to a
// private scratch file whose bytes are then copied to `out`: the target is
// still replaced only by the caller's commit. False with out.error() set.
bool writeXlsx(platform::OutputFile& out, const TableShape& table);

// Whether libxlsxwriter can be loaded; false with the reason.
bool xlsxWriterReady(std::string& why);

}  // namespace kwelt
