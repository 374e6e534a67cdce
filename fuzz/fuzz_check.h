// What a fuzz target does when a property fails. Under libFuzzer the input is
// kept and the run stops (fuzz_abort.cpp); when the checked-in corpora are
// replayed as ordinary tests the failure is recorded with the file's name
// (replay_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace kwelt::fuzz {

void failed(const char* property, const std::string& detail);

// Shows bytes readably in a failure message: printable ASCII as is, the rest
// as \xHH.
inline std::string shown(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace kwelt::fuzz

// `detail` is a stream expression, built only when the property fails.
#define FUZZ_CHECK(property, detail)                             \
    do {                                                         \
        if (!(property)) {                                       \
            std::ostringstream fuzzDetail_;                      \
            fuzzDetail_ << detail;                               \
            ::kwelt::fuzz::failed(#property, fuzzDetail_.str()); \
            return 0;                                            \
        }                                                        \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
