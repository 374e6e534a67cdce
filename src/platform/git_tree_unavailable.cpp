// The repository reader of a build without libgit2 (the Windows build: Debian
// has no libgit2 built for it): every repository is refused with the reason.
#include "platform/git_tree.h"

namespace kwelt::platform {

// Empty, but it has to be a complete type before the destructor below, where unique_ptr deletes
// it.
struct GitRepository::Impl {};

GitRepository::GitRepository() = default;
GitRepository::~GitRepository() = default;

// True with the error left untouched: the refusal is left to open(), whose message names the
// cause.
bool GitRepository::available(std::string&) { return true; }

bool GitRepository::open(const std::string&, std::string& error) {
    error = "this build of kwelt-count reads no git repositories (built without libgit2)";
    return false;
}

// Judges by length alone: 20 bytes is a raw SHA-1 id, so the same id as 40 hex digits gives false.
bool GitRepository::namesObject(const std::string& id) { return id.size() == 20; }

bool GitRepository::listFiles(const std::string&, const Enter&, const Links&, std::vector<File>&,
                              std::string& error, std::uint64_t) {
    error = "no git repository";
    return false;
}

// There is no error text here: false is the only signal, and the entry keeps its values.
bool GitRepository::oldestLogEntry(const std::string&, LogEntry&) { return false; }

bool GitRepository::describe(const std::string&, Commit&, std::string& error) {
    error = "no git repository";
    return false;
}

bool GitRepository::read(const std::string&, std::string&, std::string& error) {
    error = "no git repository";
    return false;
}

bool GitRepository::size(const std::string&, std::uint64_t&, std::string& error) {
    error = "no git repository";
    return false;
}

// The callback is never called, so no piece is handed out before the failure.
bool GitRepository::stream(const std::string&, const std::function<void(const char*, std::size_t)>&,
                           std::string& error) {
    error = "no git repository";
    return false;
}

bool GitRepository::sameAsFile(const std::string&, const std::string&, bool&, std::string& error) {
    error = "no git repository";
    return false;
}

}  // namespace kwelt::platform
