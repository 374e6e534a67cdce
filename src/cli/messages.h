// kwelt-count's messages on standard error: "kwelt-count: " and one line.
// Whatever the message quotes (paths, list lines, typed values) is escaped,
// so that a file name can neither forge another line nor drive the terminal.
#pragma once

#include <string>

namespace kwelt::cli {

void printMessage(const std::string& message);

}  // namespace kwelt::cli
