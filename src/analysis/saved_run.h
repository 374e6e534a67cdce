// A run saved as JSON (kwelt-count -f json, schema 1), read back to compare a
// later run with it.
#pragma once

#include <istream>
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
// without per-file rows (a summary, folders, a comparison); and when a count
// is negative or past 2^63 - 1, its counts add up past that, or it nests more
// than 16 levels deep. The text is read as it streams by: memory is that of
// the rows kept (about the size of the file), never a tree of the document.
bool parseSavedRun(std::string_view json, SavedRun& run, std::string& error);
bool parseSavedRun(std::istream& json, SavedRun& run, std::string& error);

}  // namespace kwelt
