/*
 * Turns the window's command line into a StartOptions value and holds the texts for help and
 * version. The parser only records what was asked for; printing, opening the window and changing
 * folder are left to its caller.
 */
#include "app/StartOptions.h"

#include <string_view>

#include "app/Version.h"

namespace kwelt {

const char* const kWindowHelpText =
    "Usage: kwelt [OPTION]\n"
    "Open the Kwelt-Strandel window, which counts the total, code, comment, macro\n"
    "and blank lines of C and C++ files (the interface is in Japanese). The settings\n"
    "file Kwelt.inf is kept in the folder the window is started in.\n"
    "\n"
    "      --in-config-folder  start in $XDG_CONFIG_HOME/kwelt (~/.config/kwelt by\n"
    "                          default; made when missing), as the desktop entry does\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "To count from a terminal or a script, use kwelt-count.\n";

std::string windowVersionText() {
    return std::string("kwelt ") + kProductVersion + " (" + kFileVersion + ")";
}

StartOptions parseStartOptions(int argc, const char* const* argv) {
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        // A string_view cannot be made from a null pointer, so a null entry is read as an empty
        // argument, which matches no option.
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            options.action = StartOptions::Action::printHelp;
            return options;
        }
        if (arg == "--version") {
            options.action = StartOptions::Action::printVersion;
            return options;
        }
        // The loop goes on from here, so a later option still counts: "--in-config-folder
        // --version" ends as printVersion with inConfigFolder set.
        if (arg == "--in-config-folder") options.inConfigFolder = true;
    }
    return options;
}

}  // namespace kwelt
