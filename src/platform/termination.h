// The system asking the program to end (the end of a desktop session, a
// terminal closing, Ctrl+C), turned into something an event loop can watch,
// so that the window still closes through its own close handler.
#pragma once

namespace kwelt::platform {

// From now on SIGTERM, SIGHUP and SIGINT no longer end the process; each makes
// the returned descriptor readable instead. -1 when that cannot be set up,
// and then the signals keep their usual effect. Called once.
int watchTerminationRequests();

// Reads away what arrived on the descriptor, so that it waits again.
void drainTerminationRequests(int fd);

}  // namespace kwelt::platform
