// Mask lists and name matching. The input is a mask list, a line feed and a
// name. Splitting always ends, and the masks it gives, written back as a list
// of quoted items, split into the same masks again. Matching agrees with a
// plain backtracking matcher of the same rules for every mask and for the
// whole first part taken as one pattern.
#include <string>
#include <string_view>
#include <vector>

#include "analysis/mask_list.h"
#include "fuzz_check.h"
#include "platform/directory_search.h"

namespace {

// The length of the character at `i`: a lead byte and its continuation bytes
// when they are all there, otherwise the byte alone.
std::size_t characterAt(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 1;
    if (i + length > s.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Tries every way: "*" takes no character, one, two, ... up to the end.
// Results are remembered per (pattern position, name position), so that
// patterns such as "*a*a*a*b" stay quick.
class Backtracking {
public:
    Backtracking(std::string_view pattern, std::string_view name)
        : pattern_(pattern), name_(name), memo_((pattern.size() + 1) * (name.size() + 1), -1) {}

    bool matches() { return pattern_ == "*.*" || from(0, 0); }

private:
    bool from(std::size_t p, std::size_t n) {
        signed char& known = memo_[p * (name_.size() + 1) + n];
        if (known >= 0) return known != 0;
        bool result;
        if (p == pattern_.size()) {
            result = n == name_.size();
        } else if (pattern_[p] == '*') {
            result = from(p + 1, n);
            for (std::size_t k = n; !result && k < name_.size();) {
                k += characterAt(name_, k);
                result = from(p + 1, k);
            }
        } else if (n == name_.size()) {
            result = false;
        } else if (pattern_[p] == '?') {
            result = from(p + 1, n + characterAt(name_, n));
        } else {
            result = upper(pattern_[p]) == upper(name_[n]) && from(p + 1, n + 1);
        }
        known = result ? 1 : 0;
        return result;
    }

    std::string_view pattern_;
    std::string_view name_;
    std::vector<signed char> memo_;
};

std::string quotedList(const std::vector<std::string>& masks) {
    std::string list;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        if (i > 0) list += ';';
        list += '"';
        for (char c : masks[i]) list += c == '"' ? std::string("\"\"") : std::string(1, c);
        list += '"';
    }
    return list;
}

std::string joined(const std::vector<std::string>& masks) {
    std::string out;
    for (const auto& m : masks) out += "<" + kwelt::fuzz::shown(m) + ">";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view list = input.substr(0, cut);
    const std::string_view name =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const std::vector<std::string> masks = kwelt::SplitMaskList(list);
    const std::string again = quotedList(masks);
    const std::vector<std::string> reread = kwelt::SplitMaskList(again);
    FUZZ_CHECK(reread == masks, "list " << kwelt::fuzz::shown(std::string(list)) << "\nmasks "
                                        << joined(masks) << "\nwritten back "
                                        << kwelt::fuzz::shown(again) << "\nread again "
                                        << joined(reread));

    std::vector<std::string_view> patterns(masks.begin(), masks.end());
    patterns.push_back(list);
    for (std::string_view pattern : patterns) {
        const bool got = kwelt::platform::matchesNamePattern(pattern, name);
        const bool expected = Backtracking(pattern, name).matches();
        FUZZ_CHECK(got == expected, "pattern " << kwelt::fuzz::shown(std::string(pattern))
                                               << "\nname " << kwelt::fuzz::shown(std::string(name))
                                               << "\nmatcher " << got << ", backtracking "
                                               << expected);
    }
    return 0;
}
