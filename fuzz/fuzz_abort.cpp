// Failure under libFuzzer: the message, then an abort, which libFuzzer turns
// into a saved crash input.
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"

namespace kwelt::fuzz {

void failed(const char* property, const std::string& detail) {
    std::fprintf(stderr, "property failed: %s\n%s\n", property, detail.c_str());
    std::abort();
}

}  // namespace kwelt::fuzz
