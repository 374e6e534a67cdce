// The saved run that --compare names, read from its file.
#pragma once

#include <string>

#include "analysis/saved_run.h"

namespace kwelt::cli {

// False with a reason naming the file in `error` when it cannot be read or
// holds no saved run of this program's schema.
bool loadSavedRun(const std::string& name, SavedRun& run, std::string& error);

}  // namespace kwelt::cli
