// How the C library hands out large blocks. glibc maps a block of its own
// only above a threshold it raises each time such a block is freed (up to
// 32 MiB); below it, blocks come from the arena of the thread asking, and
// what a thread frees stays with its arena. Jobs that compare large files in
// turn, each on its own thread, would then each keep the largest file it
// compared: eight jobs held about three times what one held, though only one
// row at a time was allowed to hold them.
#pragma once

namespace kwelt::platform {

// From now on, every block of 1 MiB or more is mapped on its own and given
// back to the system when freed, whichever thread frees it. Once per
// process; later calls do nothing.
void mapLargeBlocksApart();

}  // namespace kwelt::platform
