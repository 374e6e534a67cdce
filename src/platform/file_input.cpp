// What the file input tells of a file that gave no bytes, the same on every system.
#include "platform/file_input.h"

#include <utility>

namespace kwelt::platform {

const char* describe(OpenStatus status) {
    switch (status) {
        case OpenStatus::ok: return "ok";
        case OpenStatus::noName: return "empty path";
        case OpenStatus::notFound: return "no such file";
        case OpenStatus::accessDenied: return "permission denied";
        case OpenStatus::isFolder: return "is a folder, not a file";
        case OpenStatus::notRegular: return "not a regular file (FIFO, device or socket)";
        case OpenStatus::readError: return "read error; counted up to the error";
        case OpenStatus::otherError: return "cannot be opened";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "cannot be opened";
}

bool sameObject(const char* a, const char* b) {
    const std::optional<FileIdentity> identity = identityOf(a);
    // Two empty optionals compare equal, so without the first test two missing paths would count
    // as one object.
    return identity && identity == identityOf(b);
}

std::atomic<OpenWatch*> OpenWatch::current_{nullptr};

OpenWatch::OpenWatch(FileIdentity watched) : watched_(watched) {
    // The release pairs with the acquire in noteOpened(), so a thread that sees the pointer also
    // sees watched_ set.
    current_.store(this, std::memory_order_release);
}

OpenWatch::~OpenWatch() {
    OpenWatch* self = this;
    // Clears the pointer only if it still names this watch; one registered later stays in place.
    current_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

std::string OpenWatch::openedAs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openedAs_;
}

void OpenWatch::noteOpened(const FileIdentity& opened, const char* path) {
    OpenWatch* watch = current_.load(std::memory_order_acquire);
    if (watch == nullptr || !(opened == watch->watched_)) return;
    std::lock_guard<std::mutex> lock(watch->mutex_);
    // The first name wins when the file is opened again. It is stored before seen_ turns true, so
    // whoever sees that flag finds the name in openedAs().
    if (watch->openedAs_.empty()) watch->openedAs_ = path;
    watch->seen_.store(true, std::memory_order_release);
}

}  // namespace kwelt::platform
