// ASCII letter case, the only case the program folds: name patterns, the
// directory search's order and the file target list compare names with the
// letters A-Z and a-z folded and every other byte as it is, as the Windows
// file functions do for names in a multi-byte code page.
#pragma once

#include <string_view>

namespace kwelt::platform {

inline constexpr unsigned char asciiUpper(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

inline constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

}  // namespace kwelt::platform
