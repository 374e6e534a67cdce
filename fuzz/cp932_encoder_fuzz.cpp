// The CP932 encoder (--encoding cp932, the window's Shift_JIS CSV): any text
// is either refused or written as well-formed CP932 that reads back as a
// text written the same again, so a saved CSV never holds a half character;
// ASCII is written as it is; and the writer never gives more than two bytes
// per character of its input.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/encoding.h"
#include "fuzz_check.h"
#include "platform/code_page.h"

namespace {

// Every lead byte (0x81-0x9F, 0xE0-0xFC) has a trail byte (0x40-0x7E,
// 0x80-0xFC) behind it.
bool wellFormedCp932(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (i + 1 >= s.size()) return false;
            const auto t = static_cast<unsigned char>(s[++i]);
            if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string cp932;
    if (!kwelt::encodeText(text, kwelt::TextEncoding::cp932, cp932)) return 0;
    FUZZ_CHECK(wellFormedCp932(cp932), "not well-formed CP932: " << kwelt::fuzz::shown(cp932));
    FUZZ_CHECK(cp932.size() <= 2 * text.size(),
               cp932.size() << " bytes for " << text.size() << ": " << kwelt::fuzz::shown(cp932));
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) FUZZ_CHECK(cp932 == text, "ASCII changed: " << kwelt::fuzz::shown(cp932));

    std::string back;
    const bool read = kwelt::platform::convertText(cp932, kwelt::platform::CodePage::cp932,
                                                   kwelt::platform::CodePage::utf8, back);
    FUZZ_CHECK(read, "written CP932 does not read back: " << kwelt::fuzz::shown(cp932));
    std::string again;
    FUZZ_CHECK(read && kwelt::encodeText(back, kwelt::TextEncoding::cp932, again) && again == cp932,
               "read back as " << kwelt::fuzz::shown(back) << ", written again as "
                               << kwelt::fuzz::shown(again) << ", first "
                               << kwelt::fuzz::shown(cp932));
    return 0;
}
