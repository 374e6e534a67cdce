// Writing a whole file so that a failure never leaves a half-written one behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwelt::platform {

// An output target opened for writing.
//
// A regular file (existing or new) is written to a temporary file in the same
// folder and renamed over the target by commit() only once every byte has been
// written and synced; until then, and whenever anything fails, the old file
// stays exactly as it was. A target that exists and is not a regular file (a
// device such as /dev/null or /dev/full, a FIFO, a terminal, or /dev/stdout
// pointing at any of these) is written in place and never replaced or removed.
// A symbolic link to a regular file replaces the file the link points to, so
// the link survives.
//
// Every failure is returned as false with a reason in error(), worded
// "cannot create '<path>': <system message>" or similar.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons an uncommitted write
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path);
    // Wraps an already open descriptor (standard output); written in place and
    // never closed by this object.
    void openDescriptor(int fd, const std::string& name);

    bool write(std::string_view bytes);
    // Flushes, syncs and (for a regular file) renames into place.
    bool commit();
    // Drops the temporary file; the target is left as it was.
    void abandon();
    // Fails the output for a reason of the content (not of the file): later
    // writes and the commit are refused, and error() is `reason`.
    bool failWith(std::string reason);

    const std::string& error() const { return error_; }
    // Whether the opened output is a terminal (as /dev/tty, or /dev/stdout on
    // one is): no place for a binary format.
    bool isTerminal() const;

private:
    bool flushBuffer();
    bool fail(const char* what, int err);

    std::string target_;     // the file the caller named (after following links)
    std::string shownName_;  // the name as the caller gave it, for messages
    std::string tempPath_;   // empty when writing in place
    std::string buffer_;
    std::string error_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool failed_ = false;
};

// Convenience: writes `bytes` as the whole new content of `path`.
bool writeFileSafely(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace kwelt::platform
