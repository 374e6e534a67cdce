// The output's old file among the files a command reads: the report put in
// its place would lose a source file, so nothing is written then. The file
// is caught as it is opened (platform::OpenWatch), under whatever name it is
// reached by (itself, a link to it, another spelling of its folder).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_input.h"
#include "platform/output_file.h"

namespace kwelt::cli {

class OutputGuard {
public:
    // Watches the file `out` would overwrite, if there is one; `outputPath`
    // is -o's text (empty or "-" for standard output), for the message.
    OutputGuard(platform::OutputFile& out, const std::string& outputPath);

    // Turns true once the watched file has been opened, for a run to stop on
    // (its rows would not be written); null when there is nothing to watch.
    const std::atomic<bool>* stop() const { return watch_ ? &watch_->seen() : nullptr; }

    // False when the watched file was opened by the command (`what`: how it
    // was read, "counted" or "compared"): the output then fails with a
    // message naming the file, and nothing is written.
    bool allowsWriting(const char* what);
    // The same for paths not yet read, each looked at now: for --explain,
    // which writes while it reads.
    bool allowsWriting(const std::vector<std::string>& paths, const char* what);

private:
    bool refuse(const std::string& path, const char* what);

    platform::OutputFile& out_;
    std::string shownName_;
    std::optional<platform::FileIdentity> old_;
    std::optional<platform::OpenWatch> watch_;
};

}  // namespace kwelt::cli
