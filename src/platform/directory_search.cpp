// The search's name rules, the same on every system: matching a name
// against a name pattern, and the order of names.
#include "platform/directory_search.h"

#include <algorithm>
#include <vector>

#include "platform/ascii.h"
#include "platform/code_page.h"

namespace kwelt::platform {

namespace {

// Whether names are UTF-8, where an ASCII byte is never inside a character;
// asked once, as the matching below asks it for every name.
bool namesAreUtf8() {
    static const bool utf8 = isSystemCodePage(CodePage::utf8);
    return utf8;
}

// Whether the character at pattern[p] is the one at name[n], ASCII letters in
// either case; `length` is then how far both go on. In a double-byte code page
// characters of two bytes compare whole: their second byte may be an ASCII
// letter that must not be folded ("ア" is not "ヂ").
bool sameCharacter(std::string_view pattern, std::size_t p, std::string_view name, std::size_t n,
                   std::size_t& length) {
    const auto a = static_cast<unsigned char>(pattern[p]);
    const auto b = static_cast<unsigned char>(name[n]);
    if (a < 0x80 && b < 0x80) {
        length = 1;
        return asciiUpper(static_cast<char>(a)) == asciiUpper(static_cast<char>(b));
    }
    // In UTF-8 a byte may stand for itself: a whole character matches only
    // itself either way, and a stray byte of a mask (not UTF-8) keeps matching
    // the same byte of a name, as it always has.
    if (namesAreUtf8()) {
        length = 1;
        return a == b;
    }
    length = characterLength(name, n);
    return characterLength(pattern, p) == length &&
           pattern.compare(p, length, name, n, length) == 0;
}

// Every way of matching tried, from the ends backwards: whether pattern[p..]
// matches name[n..] for each p and n. Needed where a mask holds bytes that
// are not UTF-8: a stray lead byte can match the first byte of a character,
// and a "*" after it then steps through the rest of that character byte by
// byte; the last "*" alone, as the walk below retries it, would miss such a
// match made by an earlier one.
bool matchesEveryWay(std::string_view pattern, std::string_view name) {
    const std::size_t rows = pattern.size() + 1;
    const std::size_t columns = name.size() + 1;
    std::vector<char> matches(rows * columns, 0);
    auto at = [&](std::size_t p, std::size_t n) -> char& { return matches[p * columns + n]; };
    at(pattern.size(), name.size()) = 1;
    for (std::size_t p = pattern.size(); p-- > 0;) {
        for (std::size_t n = name.size() + 1; n-- > 0;) {
            char& m = at(p, n);
            if (pattern[p] == '*') {
                m = at(p + 1, n) || (n < name.size() && at(p, n + characterLength(name, n)));
            } else if (n == name.size()) {
                m = 0;
            } else if (pattern[p] == '?') {
                m = at(p + 1, n + characterLength(name, n));
            } else {
                std::size_t length = 0;
                m = sameCharacter(pattern, p, name, n, length) && p + length < rows &&
                    at(p + length, n + length);
            }
        }
    }
    return at(0, 0) != 0;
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
    const bool asciiStandsAlone = namesAreUtf8();
    if (asciiStandsAlone && pattern.size() >= 2 && pattern[0] == '*' &&
        static_cast<unsigned char>(pattern[1]) < 0x80 && pattern.find_first_of("*?", 1) == kNone) {
        const std::string_view ending = pattern.substr(1);
        if (name.size() < ending.size()) return false;
        const std::size_t start = name.size() - ending.size();
        for (std::size_t i = 0; i < ending.size(); ++i)
            if (asciiUpper(ending[i]) != asciiUpper(name[start + i])) return false;
        return true;
    }
    if (asciiStandsAlone && std::any_of(pattern.begin(), pattern.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        }))
        return matchesEveryWay(pattern, name);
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
