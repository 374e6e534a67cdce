/*
 * Maps the encodings a user can choose to platform code pages and converts text between those and
 * the system's own. encodeText reports failure to its caller, whereas systemTextToUtf8 and
 * fixedText always give a text back: they try the whole text in one conversion and, if that fails,
 * repeat it in pieces with a substitute for each piece that does not convert.
 */
#include "analysis/encoding.h"

#include "platform/code_page.h"
#include "platform/utf8.h"

namespace kwelt {

// The match is exact, so "UTF-8" in capitals gives nothing.
std::optional<TextEncoding> parseTextEncoding(std::string_view name) {
    if (name == "utf-8") return TextEncoding::utf8;
    if (name == "utf-8-bom") return TextEncoding::utf8Bom;
    if (name == "cp932") return TextEncoding::cp932;
    return std::nullopt;
}

std::string_view textEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8Bom: return "utf-8-bom";
        case TextEncoding::cp932: return "cp932";
        default: return "utf-8";
    }
}

namespace {
// Both UTF-8 variants share one code page, so encodeText gives the same bytes for either; a byte
// order mark has to be written separately.
platform::CodePage codePageOf(TextEncoding encoding) {
    return encoding == TextEncoding::cp932 ? platform::CodePage::cp932 : platform::CodePage::utf8;
}
}  // namespace

// A system in a code page other than 932 gets utf8; writesAsIs tells whether that needs a
// conversion.
TextEncoding systemTextEncoding() {
    return platform::isSystemCodePage(platform::CodePage::cp932) ? TextEncoding::cp932
                                                                 : TextEncoding::utf8;
}

bool writesAsIs(TextEncoding encoding) { return platform::isSystemCodePage(codePageOf(encoding)); }

bool encodeText(std::string_view text, TextEncoding encoding, std::string& out) {
    return platform::convertText(text, platform::CodePage::system, codePageOf(encoding), out);
}

std::string systemTextToUtf8(std::string_view text) {
    std::string out;
    if (platform::convertText(text, platform::CodePage::system, platform::CodePage::utf8, out))
        return out;
    // Character by character, so that one that does not convert costs only itself.
    out.clear();
    std::string one;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = platform::characterLength(text, i);
        if (platform::convertText(text.substr(i, length), platform::CodePage::system,
                                  platform::CodePage::utf8, one))
            out += one;
        else
            out += "\xEF\xBF\xBD";  // U+FFFD
        i += length;
    }
    return out;
}

std::string fixedText(std::string_view utf8) {
    std::string out;
    if (platform::convertText(utf8, platform::CodePage::utf8, platform::CodePage::system, out))
        return out;
    // The failed attempt may have left part of its output behind, which would otherwise come
    // before the text built here.
    out.clear();
    std::string one;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = platform::utf8CharacterLength(utf8, i);
        const bool ok = platform::convertText(utf8.substr(i, length), platform::CodePage::utf8,
                                              platform::CodePage::system, one);
        out += ok ? one : std::string("?");
        i += length;
    }
    return out;
}

}  // namespace kwelt
