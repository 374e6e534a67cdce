// The search's name rules, the same on every system: matching a name
// against a name pattern, and the order of names.
#include "platform/directory_search.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/code_page.h"

namespace kwelt::platform {

namespace {

// Whether the character at pattern[p] is the one at name[n], ASCII letters in
// either case; `length` is then its length. Characters of more than one byte
// compare byte for byte: in a double-byte code page their second byte may be
// an ASCII letter that must not be folded ("ア" is not "ヂ").
bool sameCharacter(std::string_view pattern, std::size_t p, std::string_view name, std::size_t n,
                   std::size_t& length) {
    const auto a = static_cast<unsigned char>(pattern[p]);
    const auto b = static_cast<unsigned char>(name[n]);
    if (a < 0x80 && b < 0x80) {
        length = 1;
        return asciiUpper(static_cast<char>(a)) == asciiUpper(static_cast<char>(b));
    }
    length = characterLength(name, n);
    return characterLength(pattern, p) == length &&
           pattern.compare(p, length, name, n, length) == 0;
}

}  // namespace

bool matchesNamePattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;  // as on Windows: names without a dot too
    constexpr std::size_t kNone = std::string_view::npos;
    // Nearly every mask is "*" and a plain ending ("*.cpp"), tried against
    // every name of every folder, once per mask: a test of the name's end
    // gives the same answer without the walk below. The same answer because
    // in UTF-8 an ASCII byte is never inside a character, so the "*" can
    // always stop right before it; in a double-byte code page a second byte
    // may be an ASCII letter, and only the walk below tells.
    static const bool asciiStandsAlone = isSystemCodePage(CodePage::utf8);
    if (asciiStandsAlone && pattern.size() >= 2 && pattern[0] == '*' &&
        static_cast<unsigned char>(pattern[1]) < 0x80 && pattern.find_first_of("*?", 1) == kNone) {
        const std::string_view ending = pattern.substr(1);
        if (name.size() < ending.size()) return false;
        const std::size_t start = name.size() - ending.size();
        for (std::size_t i = 0; i < ending.size(); ++i)
            if (asciiUpper(ending[i]) != asciiUpper(name[start + i])) return false;
        return true;
    }
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = kNone;  // pattern position just after the last "*"
    std::size_t starN = 0;      // where that "*" is assumed to stop matching
    // Both texts are walked a whole character at a time, so that "?" never
    // takes half of one and no second byte is read as a character of its own.
    while (n < name.size()) {
        std::size_t length = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && sameCharacter(pattern, p, name, n, length)) {
            p += length;
            n += length;
        } else if (starP != kNone) {
            // Let the last "*" take one more character and try again from there.
            starN += characterLength(name, starN);
            n = starN;
            p = starP;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool namesInSearchOrder(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char ua = asciiUpper(a[i]);
        const unsigned char ub = asciiUpper(b[i]);
        if (ua != ub) return ua < ub;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // char_traits<char> compares bytes as unsigned
}

}  // namespace kwelt::platform
