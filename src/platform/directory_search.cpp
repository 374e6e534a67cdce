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
