#include "analysis/text_escape.h"

#include "platform/code_page.h"

namespace kwelt {

namespace {

// The printable ASCII bytes other than the backslash stand for themselves.
bool plainAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }

// A well-formed character beyond ASCII, in the system's code page, that is
// shown as it is: not one of the C1 controls (U+0080 to U+009F), which some
// terminals take as the start of a sequence just as they take ESC. Its
// length, or 0. On Japanese Windows the names and the program's own texts
// are CP932, and shown as such.
std::size_t printableCharacter(std::string_view text, std::size_t i) {
    return platform::printableLength(text, i);
}

}  // namespace

bool needsEscape(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (plainAscii(byte)) {
            ++i;
            continue;
        }
        if (byte < 0x80) return true;  // a control byte, DEL or the backslash
        const std::size_t length = printableCharacter(text, i);
        if (length == 0) return true;
        i += length;
    }
    return false;
}

std::string escapeText(std::string_view text) {
    if (!needsEscape(text)) return std::string(text);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (plainAscii(byte)) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? printableCharacter(text, i) : 0;
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (byte) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\f': out += "\\f"; break;
            case '\v': out += "\\v"; break;
            default:
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
                break;
        }
        ++i;
    }
    return out;
}

}  // namespace kwelt
