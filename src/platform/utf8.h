// What one character is in the system's narrow encoding, UTF-8 here. Nothing
// is converted: bytes are only measured, so that a rule working character by
// character never splits one. Two readings, each where it belongs:
//  - lenient, for the directory search's "?": names are whatever bytes the file
//    system holds, and every byte must belong to some character;
//  - strict, for output that promises valid UTF-8 (JSON) and for the width of
//    a text on a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace kwelt::platform {

// Bytes of the character that starts at s[i] (i < s.size()), read leniently:
// a lead byte 0xC2-0xDF, 0xE0-0xEF or 0xF0-0xF4 takes the one, two or three
// continuation bytes (0x80-0xBF) that follow it; any other byte, and a lead
// byte without all of its continuation bytes behind it, is one character by
// itself. Overlong forms and surrogates thus count as one character each.
inline std::size_t utf8CharacterLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length == 1 || i + length > s.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// The well-formed UTF-8 sequence at s[i] (i < s.size()): its length, with its
// code point in `codePoint`; 0 when the bytes there are no such sequence (a
// stray continuation byte, a cut sequence, an overlong form, a surrogate, a
// code point above U+10FFFF). The lenient reading above gives the same length
// wherever this one does not give 0.
inline std::size_t utf8DecodeStrict(std::string_view s, std::size_t i, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    const std::size_t length = utf8CharacterLength(s, i);
    if (length == 1) return 0;
    char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

}  // namespace kwelt::platform
