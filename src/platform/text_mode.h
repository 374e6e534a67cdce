// Reading a file as text the way the Windows C library's text mode does:
// every CR is dropped wherever it stands (a lone CR joins two lines) and a
// byte 0x1A ends the data. Source files and the settings file are both read
// so; these are the two steps, applied to each block as it is read.
#pragma once

#include <cstddef>
#include <cstring>

namespace kwelt::platform {

inline constexpr char kEndOfData = 0x1A;

// The bytes of [data, data + size) before the first 0x1A; sets `ended` when
// there is one (later blocks then carry no text either).
inline std::size_t textLength(const char* data, std::size_t size, bool& ended) {
    const void* z = std::memchr(data, kEndOfData, size);
    if (z == nullptr) return size;
    ended = true;
    return static_cast<std::size_t>(static_cast<const char*>(z) - data);
}

// Copies [from, end) to `to` without its CRs (`to` may equal `from`: in
// place); returns the end of the copy.
inline char* copyWithoutCr(const char* from, const char* end, char* to) {
    for (; from < end; ++from) {
        const char c = *from;
        *to = c;
        to += (c != '\r');
    }
    return to;
}

// Both steps in place on a block just read: returns the size of its text.
inline std::size_t toText(char* data, std::size_t size, bool& ended) {
    char* end = data + textLength(data, size, ended);
    const auto length = static_cast<std::size_t>(end - data);
    if (char* cr = static_cast<char*>(std::memchr(data, '\r', length)))
        end = copyWithoutCr(cr, end, cr);
    return static_cast<std::size_t>(end - data);
}

}  // namespace kwelt::platform
