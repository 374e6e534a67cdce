#include "analysis/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace kwelt {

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

bool utf8ToCp932(std::string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    // One descriptor per call: iconv descriptors are not safe to share
    // between threads, and a CSV converts a few fields per row.
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.resize(text.size() * 2 + 4);  // CP932 never needs more than 2 bytes a character
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t converted = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    const bool ok = converted != static_cast<std::size_t>(-1) && inLeft == 0 &&
                    ::iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    out.resize(out.size() - toLeft);
    return ok;
}

}  // namespace kwelt
