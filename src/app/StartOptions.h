// The few command-line options of the window, read before anything needs a
// display, so that --version and --help work without one. Arguments the
// window does not know are left to Qt (-platform, -display, ...).
#pragma once

#include <string>

namespace kwelt {

struct StartOptions {
    enum class Action { openWindow, printVersion, printHelp };
    Action action = Action::openWindow;
    // Start in the configuration folder ($XDG_CONFIG_HOME/kwelt), as the
    // desktop entry does; by hand the window starts where it is started.
    bool inConfigFolder = false;
};

StartOptions parseStartOptions(int argc, const char* const* argv);

// "kwelt 1.10 (1.1.0.7)".
std::string windowVersionText();
extern const char* const kWindowHelpText;

}  // namespace kwelt
