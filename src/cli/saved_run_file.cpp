/*
 * Turns a file name into a parsed run, giving each way of failing its own message with the quoted
 * name.
 */
#include "cli/saved_run_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/file_input.h"

namespace kwelt::cli {

bool loadSavedRun(const std::string& name, SavedRun& run, std::string& error) {
    // Asked first because on Linux opening a folder for reading can succeed and fail only at the
    // read.
    if (platform::isFolder(name.c_str())) {
        error = "cannot read '" + name + "': is a folder";
        return false;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = "cannot read '" + name + "': " + std::strerror(errno);
        return false;
    }
    std::string reason;
    const bool parsed = parseSavedRun(file, run, reason);
    // Comes before the parse result, since a read error midway could otherwise be reported as bad
    // content.
    if (file.bad()) {
        error = "cannot read '" + name + "'";
        return false;
    }
    if (!parsed) {
        error = "'" + name + "' " + reason;
        return false;
    }
    return true;
}

}  // namespace kwelt::cli
