#include "cli/messages.h"

#include <iostream>
#include <unordered_set>

#include "analysis/text_escape.h"
#include "cli/options.h"

namespace kwelt::cli {

void printMessage(const std::string& message) {
    std::cerr << kProgram << ": " << escapeText(message) << "\n";
}

void reportCutLinks(const WalkReport& walked) {
    std::unordered_set<std::string> named;
    for (const std::string& path : walked.cutLinks)
        if (named.insert(path).second)
            printMessage(path +
                         ": folder not searched: reached through links, it was already "
                         "searched " +
                         std::to_string(kMaxFolderVisits) + " times");
}

}  // namespace kwelt::cli
