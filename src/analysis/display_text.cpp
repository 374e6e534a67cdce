/*
 * Measures, shortens and repairs text one character at a time. The loops over text use a strict
 * UTF-8 decoder, where a length of 0 means that the byte at hand starts no valid character; it is
 * then handled alone and the walk moves on by one, so bad input cannot stall a loop. displayWidth,
 * validUtf8 and jsonString first convert from the system's encoding, while shortenMiddle builds
 * its result from its argument's own bytes.
 */
#include "analysis/display_text.h"

#include <vector>

#include "analysis/encoding.h"
#include "platform/utf8.h"

namespace kwelt {

namespace {

// Ranges are inclusive, and a code point outside them counts as one column. The fullwidth forms
// end at U+FF60, so halfwidth katakana, from U+FF61 on, stay at one.
bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::size_t displayWidth(std::string_view systemText) {
    const std::string text = systemTextToUtf8(systemText);
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = platform::utf8DecodeStrict(text, i, cp);
        if (len == 0) {
            ++width;  // shown as one replacement character
            ++i;
            continue;
        }
        width += (isWide(cp) ? std::size_t{2} : std::size_t{1});
        i += len;
    }
    return width;
}

std::string validUtf8(const std::string& systemText) {
    const std::string bytes = systemTextToUtf8(systemText);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        std::size_t len = platform::utf8DecodeStrict(bytes, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        out.append(bytes, i, len);
        i += len;
    }
    return out;
}

namespace {

// The characters of `text` as (offset, length, columns), bytes that are no
// UTF-8 taken one by one as the terminal shows them.
struct Glyph {
    std::size_t offset, length, columns;
};
// The glyphs cover the text in order and without gaps, so a cut at a glyph's edge never splits a
// multi-byte character.
std::vector<Glyph> glyphsOf(std::string_view text) {
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = platform::utf8DecodeStrict(text, i, cp);
        const std::size_t n = len == 0 ? 1 : len;
        glyphs.push_back({i, n, len == 0 ? 1 : (isWide(cp) ? std::size_t{2} : std::size_t{1})});
        i += n;
    }
    return glyphs;
}

}  // namespace

// With "src/very/long/file.c" (20 columns) and a width of 12, 9 columns remain beside the dots:
// the tail takes "/file.c" (7), the head "sr" (2), and the result is "sr.../file.c".
std::string shortenMiddle(std::string_view text, std::size_t width) {
    if (displayWidth(text) <= width) return std::string(text);
    static constexpr std::string_view kCut = "...";
    // Width 2 gives ".." and width 0 an empty string. Past this point room is at least 1.
    if (width <= kCut.size()) return std::string(kCut.substr(0, width));
    const std::size_t room = width - kCut.size();
    const std::vector<Glyph> glyphs = glyphsOf(text);
    // The tail: the file name with its "/" while it fits, else the end of it.
    const std::size_t slash = text.rfind('/');
    std::size_t tailStart = text.size();
    std::size_t tailColumns = 0;
    for (std::size_t g = glyphs.size(); g-- > 0;) {
        if (tailColumns + glyphs[g].columns > room) break;
        tailColumns += glyphs[g].columns;
        tailStart = glyphs[g].offset;
        if (slash != std::string_view::npos && glyphs[g].offset == slash) break;
    }
    // The head: as much of the front as the rest of the room holds.
    std::size_t headEnd = 0;
    std::size_t headColumns = 0;
    for (const Glyph& g : glyphs) {
        // The tail loop keeps tailColumns within room, so this unsigned subtraction cannot wrap.
        // The offset test keeps the head from repeating bytes of the tail.
        if (g.offset >= tailStart || headColumns + g.columns > room - tailColumns) break;
        headColumns += g.columns;
        headEnd = g.offset + g.length;
    }
    std::string out(text.substr(0, headEnd));
    out += kCut;
    out += text.substr(tailStart);
    return out;
}

std::string jsonString(const std::string& systemText) {
    // JSON is UTF-8 whatever the system's encoding.
    const std::string bytes = systemTextToUtf8(systemText);
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        std::size_t len = platform::utf8DecodeStrict(bytes, i, cp);
        if (len == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (cp == '"') {
            out += "\\\"";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[cp >> 4];
            out += hex[cp & 15];
        } else {
            out.append(bytes, i, len);
        }
        i += len;
    }
    out += '"';
    return out;
}

}  // namespace kwelt
