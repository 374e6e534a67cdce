// The system's narrow encoding: the one every path, file name and fixed text
// of the program is a byte string in. UTF-8 on Linux; the ANSI code page on
// Windows (932, Shift-JIS, on Japanese Windows), where the program's own
// texts are compiled in code page 932 as well. Nothing is converted except
// where an output promises an encoding (CSV in UTF-8 or CP932, JSON): those
// conversions, and the length of a character for rules that must never split
// one, are asked of this file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwelt::platform {

enum class CodePage {
    system,  // the system's own: UTF-8 here, the ANSI code page on Windows
    utf8,
    cp932,  // Shift-JIS as Windows has it (glibc's CP932 table)
};

// Bytes of the character that starts at s[i] (i < s.size()); at least 1, and
// never past the end of `s`. A byte that starts no well-formed character is a
// character by itself, so every byte belongs to some character.
//  - UTF-8: a lead byte 0xC2-0xDF, 0xE0-0xEF or 0xF0-0xF4 takes the one, two or
//    three continuation bytes (0x80-0xBF) behind it when they are all there.
//  - A double-byte code page (932): a lead byte takes the byte behind it.
//    Its second byte may be anything from 0x40 up, "\" (0x5C) and ASCII
//    letters included, so no rule may look at it as a character of its own.
std::size_t characterLength(std::string_view s, std::size_t i);

// When the character that starts at s[i] (a byte of 0x80 or above) is a
// well-formed, printable character of the system's code page, its length in
// bytes; 0 when it is not (a byte of no character, a lead byte that lost its
// second byte, a C1 control U+0080-U+009F, or a lone byte the code page maps
// only to a private-use code), so that it is shown escaped. UTF-8 here; the
// ANSI code page on Windows, where a Japanese name is two-byte CP932.
std::size_t printableLength(std::string_view s, std::size_t i);

// Whether texts in `codePage` are the system's own bytes, so that writing
// them in that code page converts nothing.
bool isSystemCodePage(CodePage codePage);

// `text` in `from`, converted to `to`. False when `text` is not valid in
// `from` or holds a character that `to` has no code for; `out` is then
// unspecified. Between a code page and itself `text` is copied unchecked.
bool convertText(std::string_view text, CodePage from, CodePage to, std::string& out);

}  // namespace kwelt::platform
