// Windows: a console stands where a terminal would; its window's width is
// what a table line may take.
#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace kwelt::platform {

bool isTerminal(int fd) { return ::_isatty(fd) != 0; }

std::size_t terminalWidth(int fd) {
    if (!isTerminal(fd)) return 0;
    const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(console, &info) == 0)
        return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace kwelt::platform
