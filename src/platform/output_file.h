// Writing a whole file so that a failure never leaves a half-written one behind.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_input.h"

namespace kwelt::platform {

// An output target opened for writing.
//
// A regular file (existing or new) gets its new content in a temporary file
// in the same folder, renamed over the target by commit() only once every
// byte has been written and synced; until then, and whenever anything fails
// or the program is ended by SIGINT, SIGTERM or SIGHUP, the old file stays
// exactly as it was and no temporary file is left behind. Where the file
// system allows it the temporary file has no name at all until commit, so a
// folder search made meanwhile never sees it; elsewhere it gets a name only
// when the first bytes are written out.
//
// The replacement keeps what the user set up: the mode of the old file, and
// its owner and group where the system allows (always for root). A symbolic
// link is kept and the file it points to replaced, or created when the link
// dangles. A file without write permission ("read-only") is refused, and so
// is a file with more than one hard link, because a new file would split it
// from its other names; the old file is then untouched.
//
// A target that exists and is not a regular file (a device such as /dev/null
// or /dev/full, a FIFO, a terminal) is written in place and never replaced or
// removed. A name for one of this program's own open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one) writes to that
// descriptor as it stands, so a file the shell opened for appending is
// appended to and nothing is ever truncated. A descriptor of another process
// reached through /proc is opened for appending.
//
// Every failure is returned as false with a reason in error(), worded
// "cannot create '<path>': <system message>" or similar.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons an uncommitted write
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // What to do when the target exists and may be written but its folder
    // refuses the temporary file (a read-only folder holding a writable
    // file): fail, or, for a small file such as the settings, rewrite it in
    // place. The new content is then held in memory until commit(), which
    // first makes room for it, so that a full disk leaves the old bytes as
    // they were, and puts the old bytes back if writing the new ones fails.
    // Only a crash in the middle of that write can leave a mixture.
    enum class WhenFolderRefuses { fail, rewriteInPlace };

    bool open(const std::string& path, WhenFolderRefuses whenRefused = WhenFolderRefuses::fail);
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

    // A stop the user may give while the output is written (a save in the
    // window's "中止"): once it is set, every write and the commit fail with
    // kStoppedReason, so the target stays exactly as it was. A writer that
    // works long between writes (a workbook made in a scratch file first)
    // asks stopped() as it goes. The flag must outlive the output.
    void stopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
    // Whether the stop has been given; it fails the output if so.
    bool stopped();
    static constexpr const char* kStoppedReason = "stopped";

    const std::string& error() const { return error_; }
    // Whether the opened output is a terminal (as /dev/tty, or /dev/stdout on
    // one is): no place for a binary format.
    bool isTerminal() const;
    // The regular file there now that this output overwrites: the target a
    // commit replaces, or the file a descriptor written in place leads to
    // (standard output sent to a file). Nothing for a new file, a device, a
    // FIFO or a terminal.
    std::optional<FileIdentity> oldFile() const;

private:
    enum class Mode {
        closed,
        inPlace,  // a descriptor written as it stands
        unnamed,  // an O_TMPFILE file, linked and renamed at commit
        named,    // a named temporary file, made on the first write out
        rewrite,  // the target itself, rewritten at commit from buffer_
    };

    bool openForRewrite();
    bool commitRewrite();

    bool flushBuffer();
    std::string temporaryBase() const;
    bool createNamedTemporary();
    void prepareTemporary(int fd);
    bool fail(const char* what, int err);
    bool failBecause(const char* what, const std::string& reason);

    Mode mode_ = Mode::closed;
    std::string target_;     // the file to replace (links followed)
    std::string shownName_;  // the name as the caller gave it, for messages
    std::string tempPath_;   // the named temporary file, once it exists
    int tempSlot_ = -1;      // its entry in the list removed on a signal
    bool targetExists_ = false;
    std::optional<FileIdentity> targetIdentity_;  // of the target, when it exists
    unsigned targetMode_ = 0;
    unsigned targetUid_ = 0;
    unsigned targetGid_ = 0;
    std::string buffer_;
    std::string error_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool failed_ = false;
    const std::atomic<bool>* stop_ = nullptr;
};

// Whether a regular file's new content may go to an unnamed temporary file
// (O_TMPFILE) first. On by default, used wherever the folder's file system
// supports it; off makes every replacement use a named temporary file, as on
// file systems without that support (tests use it to reach that path).
void allowUnnamedTemporaries(bool allow);

}  // namespace kwelt::platform
