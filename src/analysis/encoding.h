// The encodings a CSV file can be written in. Our texts and the paths are
// bytes of the system's encoding: UTF-8 on Linux, CP932 on Japanese Windows.
// Excel on Japanese Windows reads a CSV without a byte order mark as CP932
// (Shift_JIS), so a CSV meant for it is written with a byte order mark, or
// in CP932.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kwelt {

enum class TextEncoding { utf8, utf8Bom, cp932 };

// "utf-8", "utf-8-bom" or "cp932" (as --encoding takes them); nothing otherwise.
std::optional<TextEncoding> parseTextEncoding(std::string_view name);
std::string_view textEncodingName(TextEncoding encoding);

// The encoding the system's own texts (paths, names, our fixed texts) are in:
// UTF-8 on Linux, CP932 on Windows in code page 932. Writing in it converts
// nothing, so it is what every output is written in unless told otherwise.
TextEncoding systemTextEncoding();
// Whether a text of the system's is in `encoding` as it is (utf-8 and
// utf-8-bom on Linux, cp932 on Windows in code page 932).
bool writesAsIs(TextEncoding encoding);

// A text of the system's (a cell, a path) in `encoding`: copied as it is when
// that is the system's own, else converted. False, with `out` unspecified,
// when the text is not valid in the system's encoding or holds a character
// that `encoding` has no code for.
bool encodeText(std::string_view text, TextEncoding encoding, std::string& out);

// A text of the system's in UTF-8, for outputs that promise UTF-8 (JSON) or
// measure characters. On Linux it is given back as it is, even where it is not
// valid UTF-8 (the caller decides what such bytes become); elsewhere each
// character that does not convert becomes U+FFFD.
std::string systemTextToUtf8(std::string_view text);

// One of our own texts (a header, "合計"), written in UTF-8 in the source, in
// the system's encoding; a character the system cannot write becomes "?".
std::string fixedText(std::string_view utf8);

}  // namespace kwelt
