// Texts as terminals and strict formats show them: the table format's columns
// on a terminal (East Asian wide characters count two; a byte that is no
// UTF-8 one), its paths shortened to a width by cutting the middle
// ("src/very/lo...tail/file.c": the file name stays whole while it fits), and
// the JSON format's string literals (bytes that are not UTF-8 become U+FFFD).
// Every text is in the system's encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwelt {

std::size_t displayWidth(std::string_view text);
std::string shortenMiddle(std::string_view text, std::size_t width);
std::string jsonString(const std::string& bytes);
// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD, one for each such byte, as the JSON format does: for formats
// that must hold valid UTF-8 (xlsx).
std::string validUtf8(const std::string& bytes);

}  // namespace kwelt
