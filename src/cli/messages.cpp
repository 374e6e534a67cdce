#include "cli/messages.h"

#include <iostream>

#include "analysis/text_escape.h"
#include "cli/options.h"

namespace kwelt::cli {

void printMessage(const std::string& message) {
    std::cerr << kProgram << ": " << escapeText(message) << "\n";
}

}  // namespace kwelt::cli
