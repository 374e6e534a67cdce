#include "platform/termination.h"

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <initializer_list>

namespace kwelt::platform {

namespace {

// Write end of the pair the signal handler wakes the event loop through;
// written from the handler, so it is a plain descriptor.
int requestWrite = -1;

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    // Nothing can be done about a full pipe: one byte already waiting is enough.
    [[maybe_unused]] ssize_t written = ::write(requestWrite, &byte, 1);
}

}  // namespace

int watchTerminationRequests() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return -1;
    requestWrite = fds[0];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
    return fds[1];
}

void drainTerminationRequests(int fd) {
    char buffer[16];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace kwelt::platform
