// The xlsx format: the result table (or the diff table) as an Excel workbook,
// written by libxlsxwriter. One sheet, "解析結果" (the diff's "差分結果"): the
// header row (bold, frozen, with an autofilter), one row per file and the
// "合計" row in the table's order; "No." and the counts are numbers, paths
// and statuses text as the CSV has them (bytes that are not UTF-8 shown as
// U+FFFD, since a workbook holds only UTF-8).
#pragma once

#include <string_view>

#include "analysis/diff_table.h"
#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"

namespace kwelt {

inline constexpr std::string_view kResultSheetName = "解析結果";
inline constexpr std::string_view kDiffSheetName = "差分結果";

// Writes the whole workbook to `out` (already opened). libxlsxwriter writes
// only to a file it opens by name, so it writes to a private scratch file whose
// bytes are then copied to `out`: the target is still replaced only by the
// caller's commit. False with out.error() set.
bool writeXlsx(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options);
// The same for a diff table (all of its rows, or the totals alone).
bool writeDiffXlsx(platform::OutputFile& out, const DiffTable& table, const OutputOptions& options);

}  // namespace kwelt
