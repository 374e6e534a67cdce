/*
 * Turns what a run has to tell the user into lines on standard error. The two report functions
 * build their text and hand it to printMessage, which adds the program's name and escapes the
 * whole message, so callers pass paths and masks raw.
 */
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
    // Views of several targets may list the same path again; insert() reports true only the first
    // time, which keeps the order of first appearance.
    std::unordered_set<std::string> named;
    for (const std::string& path : walked.cutLinks)
        if (named.insert(path).second)
            printMessage(path +
                         ": folder not searched: reached through links, it was already "
                         "searched " +
                         std::to_string(kMaxFolderVisits) + " times");
}

void reportNothingListed(const std::string& where, const std::string& masks,
                         const NothingListed& why) {
    const std::string files = std::to_string(why.files) + (why.files == 1 ? " file" : " files");
    std::string message = "no file matched " + where + " (mask list '" + masks + "')";
    // Each case adds the likely cause after the same opening, for example ": --exclude left out 3
    // files".
    switch (why.choice) {
        case NothingListed::Choice::subfolders:
            message += ": --no-recursive left out " + files + " in subfolders";
            break;
        case NothingListed::Choice::exclusions: message += ": --exclude left out " + files; break;
        case NothingListed::Choice::masks:
            message += ": " + files + (why.files == 1 ? " there matches" : " there match") +
                       " none of its masks";
            break;
        case NothingListed::Choice::together:
            message += ": the mask list, subfolders and exclusions together left out " + files;
            break;
        case NothingListed::Choice::none: message += ": there is no file at all"; break;
    }
    printMessage(message);
}

}  // namespace kwelt::cli
