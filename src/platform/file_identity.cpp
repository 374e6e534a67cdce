/*
 * Compares the device and inode of two stat results, links followed; a failed stat gives false.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace kwelt::platform {

bool sameObject(const char* a, const char* b) {
    struct stat sa {}, sb {};
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kwelt::platform
