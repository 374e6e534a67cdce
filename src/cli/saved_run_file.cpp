#include "cli/saved_run_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/file_input.h"

namespace kwelt::cli {

bool loadSavedRun(const std::string& name, SavedRun& run, std::string& error) {
    if (platform::isFolder(name.c_str())) {
        error = "cannot read '" + name + "': is a folder";
        return false;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = "cannot read '" + name + "': " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = "cannot read '" + name + "'";
        return false;
    }
    std::string reason;
    if (!parseSavedRun(text.str(), run, reason)) {
        error = "'" + name + "' " + reason;
        return false;
    }
    return true;
}

}  // namespace kwelt::cli
