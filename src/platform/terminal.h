// What kwelt-count asks of the terminal it writes to.
#pragma once

#include <cstddef>

namespace kwelt::platform {

// Whether descriptor `fd` is a terminal.
bool isTerminal(int fd);

// The width in columns of the terminal on `fd`; 0 when it is no terminal or
// does not say.
std::size_t terminalWidth(int fd);

}  // namespace kwelt::platform
