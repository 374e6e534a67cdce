// A private scratch file for a library that will only write to a file it opens
// by name itself (libxlsxwriter): the library writes there, and the bytes are
// then copied into an OutputFile, so its output is replaced safely like any
// other.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file.h"

namespace kwelt::platform {

// An anonymous memory file (memfd) named by /proc/self/fd/N: it is in no
// folder, nobody else can open it, and it is gone when the process ends
// however it ends.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // False with a reason in error().
    bool create();
    // The name to hand the library; it may open it for writing (with
    // truncation) as often as it likes.
    const std::string& path() const { return path_; }
    // Appends the file's whole content, as the library left it, to `out`.
    // False with out.error() set.
    bool copyTo(OutputFile& out);

    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

// Temporary files for a library that spools its data through stdio streams and
// never looks at what their writes return (libxlsxwriter): each stream is an
// unnamed file in the temporary folder ($TMPDIR, else /tmp) whose every write,
// seek and close is checked here, so that a disk filling up meanwhile is seen
// as a failure instead of giving output cut short.
class CheckedSpools {
public:
    CheckedSpools() = default;
    // Closes the streams the library left open (it does not close them when a
    // workbook is abandoned half made).
    ~CheckedSpools();
    CheckedSpools(const CheckedSpools&) = delete;
    CheckedSpools& operator=(const CheckedSpools&) = delete;

    // A new read-write stream, closed by fclose; null with error() set.
    std::FILE* open();
    // The first failure of any stream opened here, "" while none failed.
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }
    int opened() const { return opened_; }

    // For the streams: records the first failure; forgets a closed stream.
    void fail(const char* what, int err);
    void closed(void* spool);

private:
    std::vector<std::pair<void*, std::FILE*>> open_;  // the spool of each stream
    std::string folder_;
    std::string error_;
    int opened_ = 0;
};

}  // namespace kwelt::platform
