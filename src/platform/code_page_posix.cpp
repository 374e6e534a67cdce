// The system's narrow encoding on Linux: UTF-8. Conversions through glibc's iconv.
#include "platform/code_page.h"

#include <iconv.h>

#include "platform/utf8.h"

namespace kwelt::platform {

std::size_t characterLength(std::string_view s, std::size_t i) { return utf8CharacterLength(s, i); }

std::size_t printableLength(std::string_view s, std::size_t i) {
    char32_t cp = 0;
    const std::size_t length = utf8DecodeStrict(s, i, cp);
    return cp >= 0x80 && cp <= 0x9F ? 0 : length;
}

bool isSystemCodePage(CodePage codePage) { return codePage != CodePage::cp932; }

bool convertText(std::string_view text, CodePage from, CodePage to, std::string& out) {
    if (isSystemCodePage(from) == isSystemCodePage(to)) {
        out.assign(text);
        return true;
    }
    out.clear();
    if (text.empty()) return true;
    auto name = [](CodePage codePage) { return isSystemCodePage(codePage) ? "UTF-8" : "CP932"; };
    // One descriptor per call: iconv descriptors are not safe to share
    // between threads, and a CSV converts a few fields per row.
    iconv_t cd = ::iconv_open(name(to), name(from));
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // A character takes at most 2 bytes in CP932 and 3 in UTF-8 (for each
    // CP932 byte pair or single byte): three bytes per input byte suffice.
    out.resize(text.size() * 3 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* dest = out.data();
    std::size_t destLeft = out.size();
    const std::size_t converted = ::iconv(cd, &in, &inLeft, &dest, &destLeft);
    const bool ok = converted != static_cast<std::size_t>(-1) && inLeft == 0 &&
                    ::iconv(cd, nullptr, nullptr, &dest, &destLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    out.resize(out.size() - destLeft);
    return ok;
}

}  // namespace kwelt::platform
