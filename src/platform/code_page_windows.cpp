// The system's narrow encoding on Windows: the ANSI code page (932 on Japanese
// Windows). Conversions through MultiByteToWideChar and WideCharToMultiByte.
#include "platform/code_page.h"

#include <windows.h>

#include <array>
#include <climits>

#include "platform/utf8.h"

namespace kwelt::platform {

namespace {

// The ANSI code page is fixed for the life of the process.
UINT ansiCodePage() {
    static const UINT codePage = ::GetACP();
    return codePage;
}

UINT windowsCodePage(CodePage codePage) {
    switch (codePage) {
        case CodePage::utf8: return CP_UTF8;
        case CodePage::cp932: return 932;
        case CodePage::system: break;
    }
    return ansiCodePage();
}

// Which bytes start a double-byte character in the ANSI code page; asked once.
const std::array<bool, 256>& leadBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> lead{};
        for (unsigned b = 0x80; b < 256; ++b)
            lead[b] = ::IsDBCSLeadByteEx(ansiCodePage(), static_cast<BYTE>(b)) != FALSE;
        return lead;
    }();
    return table;
}

}  // namespace

std::size_t characterLength(std::string_view s, std::size_t i) {
    if (ansiCodePage() == CP_UTF8) return utf8CharacterLength(s, i);
    const auto byte = static_cast<unsigned char>(s[i]);
    // A lead byte at the very end has lost its second byte: it stands alone.
    return leadBytes()[byte] && i + 1 < s.size() ? 2 : 1;
}

std::size_t printableLength(std::string_view s, std::size_t i) {
    if (ansiCodePage() == CP_UTF8) {
        char32_t cp = 0;
        const std::size_t length = utf8DecodeStrict(s, i, cp);
        return cp >= 0x80 && cp <= 0x9F ? 0 : length;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    if (leadBytes()[byte] && i + 1 >= s.size()) return 0;  // its second byte lost
    const std::size_t length = characterLength(s, i);
    wchar_t wide[2] = {};
    const int units = ::MultiByteToWideChar(ansiCodePage(), MB_ERR_INVALID_CHARS, s.data() + i,
                                            static_cast<int>(length), wide, 2);
    if (units != 1) return 0;
    const wchar_t c = wide[0];
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
    // CP932 maps its unused single bytes 0xA0 and 0xFD-0xFF to private-use
    // codes: no character a name is written in.
    if (length == 1 && c >= 0xE000 && c <= 0xF8FF) return 0;
    return length;
}

bool isSystemCodePage(CodePage codePage) { return windowsCodePage(codePage) == ansiCodePage(); }

bool convertText(std::string_view text, CodePage from, CodePage to, std::string& out) {
    const UINT fromPage = windowsCodePage(from);
    const UINT toPage = windowsCodePage(to);
    if (fromPage == toPage) {
        out.assign(text);
        return true;
    }
    out.clear();
    if (text.empty()) return true;
    if (text.size() > INT_MAX / 2) return false;
    const int size = static_cast<int>(text.size());
    // Through UTF-16, refusing rather than guessing: a byte that is no
    // character, or a character the other side lacks, fails the conversion.
    const int wideSize =
        ::MultiByteToWideChar(fromPage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wideSize <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    if (::MultiByteToWideChar(fromPage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                              wideSize) != wideSize)
        return false;
    // UTF-8 can hold every character but takes no best-fit or default flags.
    const DWORD flags = toPage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultFlag = toPage == CP_UTF8 ? nullptr : &usedDefault;
    const int outSize = ::WideCharToMultiByte(toPage, flags, wide.data(), wideSize, nullptr, 0,
                                              nullptr, usedDefaultFlag);
    if (outSize <= 0 || usedDefault) return false;
    out.resize(static_cast<std::size_t>(outSize));
    if (::WideCharToMultiByte(toPage, flags, wide.data(), wideSize, out.data(), outSize, nullptr,
                              usedDefaultFlag) != outSize)
        return false;
    return usedDefault == FALSE;
}

}  // namespace kwelt::platform
