/*
 * Two checks share the old file's identity taken at construction: one asks a watch whether that
 * file has been opened, the other compares paths before they are read.
 */
#include "cli/output_guard.h"

namespace kwelt::cli {

OutputGuard::OutputGuard(platform::OutputFile& out, const std::string& outputPath)
    : out_(out),
      shownName_(outputPath.empty() || outputPath == "-" ? "standard output"
                                                         : "'" + outputPath + "'"),
      old_(out.oldFile()) {
    // With no old file there is no watch either, and both checks let the output through.
    if (old_) watch_.emplace(*old_);
}

bool OutputGuard::allowsWriting(const char* what) {
    if (!watch_ || !watch_->seen().load()) return true;
    return refuse(watch_->openedAs(), what);
}

bool OutputGuard::allowsWriting(const std::vector<std::string>& paths, const char* what) {
    if (!old_) return true;
    for (const std::string& path : paths)
        if (platform::identityOf(path.c_str()) == old_) return refuse(path, what);
    return true;
}

bool OutputGuard::refuse(const std::string& path, const char* what) {
    // The path is quoted first because shownName_ carries its quotes. With -o a.csv reached as
    // ./a.csv, the message says "it is './a.csv', one of the files counted".
    const std::string which = "'" + path + "'" == shownName_
                                  ? "it is one of the files " + std::string(what)
                                  : "it is '" + path + "', one of the files " + what;
    return out_.failWith("cannot write " + shownName_ + ": " + which + "; nothing was written");
}

}  // namespace kwelt::cli
