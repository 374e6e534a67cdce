#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kwelt::platform {

StandardDescriptors ensureStandardDescriptors() {
    StandardDescriptors state;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        state.wasClosed[fd] = true;
        // Without O_CLOEXEC: a child started later expects them open too.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            state.ok = false;
            return state;
        }
        // The lowest free number is taken, and every lower one is open by now.
        if (opened != fd) {
            bool placed = ::dup2(opened, fd) == fd;
            ::close(opened);
            if (!placed) {
                state.ok = false;
                return state;
            }
        }
    }
    return state;
}

}  // namespace kwelt::platform
