/*
 * Fixes glibc's mmap threshold at 1 << 20 bytes, which also stops glibc from raising it.
 */
#include "platform/large_blocks.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kwelt::platform {

void mapLargeBlocksApart() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

}  // namespace kwelt::platform
