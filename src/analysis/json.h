// The json format (its shape is documented in docs/json-schema.md): a count's
// report, or a diff, as one JSON document.
#pragma once

#include "analysis/diff_report.h"
#include "analysis/output_options.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"

namespace kwelt {

// A diff's document. 2: its versions' dates are local time (1: the
// committer's zone); "report" and the totals' "old", "new" and "growth".
inline constexpr int kDiffJsonSchema = 2;

bool writeJson(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options);
bool writeDiffJson(platform::OutputFile& out, const DiffReport& report);

}  // namespace kwelt
