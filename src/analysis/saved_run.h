// A run saved as JSON (kwelt-count -f json, schema 1), read back to compare a
// later run with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "count/LineCounts.h"

namespace kwelt {

// The JSON shape this program writes and reads; see docs/json-schema.md.
inline constexpr int kJsonSchema = 1;

struct SavedRun {
    std::vector<std::string> paths;  // as JSON strings hold them: UTF-8
    std::vector<LineCounts> counts;
};

// Reads the text of a saved files view. False with a reason in `error` when
// it is no JSON, not of this program, of another schema version, or a view
// without per-file rows (a summary, folders, a comparison).
bool parseSavedRun(std::string_view json, SavedRun& run, std::string& error);

}  // namespace kwelt
