#include "platform/large_blocks.h"

namespace kwelt::platform {

// The Windows heap gives blocks this large their own virtual allocation
// already, freed with them.
void mapLargeBlocksApart() {}

}  // namespace kwelt::platform
