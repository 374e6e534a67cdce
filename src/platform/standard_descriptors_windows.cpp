// Windows: the C runtime's descriptors 0 to 2 stand for the process's standard
// handles; one that has no handle behind it gets the NUL device, as /dev/null
// is put in place on other systems.
#include <fcntl.h>
#include <io.h>

#include "platform/standard_descriptors.h"

namespace kwelt::platform {

StandardDescriptors ensureStandardDescriptors() {
    StandardDescriptors state;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1) continue;
        state.wasClosed[fd] = true;
        const int opened = ::_open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
        if (opened < 0) {
            state.ok = false;
            return state;
        }
        if (opened != fd) {
            const bool placed = ::_dup2(opened, fd) == 0;
            ::_close(opened);
            if (!placed) {
                state.ok = false;
                return state;
            }
        }
    }
    return state;
}

}  // namespace kwelt::platform
