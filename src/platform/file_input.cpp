// What the file input tells of a file that gave no bytes, the same on every system.
#include "platform/file_input.h"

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
    return "cannot be opened";
}

}  // namespace kwelt::platform
