// Where the window is started from the desktop: a folder of its own under
// the user's configuration folder, so that its settings file does not land
// in whatever folder the desktop starts programs in.
#pragma once

#include <string>

namespace kwelt::platform {

// "$XDG_CONFIG_HOME/kwelt"; "$HOME/.config/kwelt" when XDG_CONFIG_HOME is
// unset, empty or not absolute (as the XDG base directory rules say); the
// empty text when neither gives an absolute folder. Arguments may be null.
std::string configFolderFrom(const char* xdgConfigHome, const char* home);

// The same from this process's environment.
std::string configFolder();

// Creates `folder` and any missing folder above it (new ones only the
// user's, 0700) and makes it the working directory. On failure, `reason`
// gets the error number and the working directory stays as it was.
bool enterFolderCreatingIt(const std::string& folder, int& reason);

}  // namespace kwelt::platform
