// kwelt-count's messages on standard error: "kwelt-count: " and one line.
// Whatever the message quotes (paths, list lines, typed values) is escaped,
// so that a file name can neither forge another line nor drive the terminal.
#pragma once

#include <string>

#include "analysis/CollectFiles.h"
#include "analysis/diff.h"

namespace kwelt::cli {

void printMessage(const std::string& message);

// Names each path a folder walk did not enter (too many links to its folder)
// once, however many targets reached it; the rows stand as they are.
void reportCutLinks(const WalkReport& walked);

// Says that a comparison or a history found no file (`where`: "in either
// version"), with the choice that likely left everything out, as a count
// that matched nothing says it. The exit status stays what it would be.
void reportNothingListed(const std::string& where, const std::string& masks,
                         const NothingListed& why);

}  // namespace kwelt::cli
