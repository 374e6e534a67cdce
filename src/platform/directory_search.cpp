// The search's name rules, the same on every system: matching a name
// against a name pattern, and the order of names.
#include "platform/directory_search.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace kwelt::platform {

bool matchesNamePattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;  // as on Windows: names without a dot too
    constexpr std::size_t kNone = std::string_view::npos;
    // Nearly every mask is "*" and a plain ending ("*.cpp"), tried against
    // every name of every folder, once per mask: a test of the name's end
    // gives the same answer without the walk below. The same answer because
    // an ASCII byte is never inside a character, so the "*" can always stop
    // right before it.
    if (pattern.size() >= 2 && pattern[0] == '*' && static_cast<unsigned char>(pattern[1]) < 0x80 &&
        pattern.find_first_of("*?", 1) == kNone) {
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
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            // One whole character, so that "?" never takes half of one.
            ++p;
            n += utf8CharacterLength(name, n);
        } else if (p < pattern.size() && asciiUpper(pattern[p]) == asciiUpper(name[n])) {
            ++p;
            ++n;
        } else if (starP != kNone) {
            // Let the last "*" take one more character and try again from there.
            starN += utf8CharacterLength(name, starN);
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
