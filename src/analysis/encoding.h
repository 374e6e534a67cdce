// The encodings a CSV file can be written in. Our texts and the paths are
// UTF-8 bytes; Excel on Japanese Windows reads a CSV without a byte order
// mark as CP932 (Shift_JIS), so a CSV meant for it is written with a byte
// order mark, or converted to CP932.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kwelt {

enum class TextEncoding { utf8, utf8Bom, cp932 };

// "utf-8", "utf-8-bom" or "cp932" (as --encoding takes them); nothing otherwise.
std::optional<TextEncoding> parseTextEncoding(std::string_view name);
std::string_view textEncodingName(TextEncoding encoding);

// Converts UTF-8 text to CP932 (glibc's iconv table). False, with `out`
// unspecified, when the text is not valid UTF-8 or holds a character that
// CP932 has no code for.
bool utf8ToCp932(std::string_view text, std::string& out);

}  // namespace kwelt
