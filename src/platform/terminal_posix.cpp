/*
 * Asks the system afresh at each call, so a resized window shows in the next width.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kwelt::platform {

bool isTerminal(int fd) { return ::isatty(fd) != 0; }

std::size_t terminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace kwelt::platform
