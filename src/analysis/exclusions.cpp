#include "analysis/exclusions.h"

#include <optional>

namespace kwelt {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The bracket expression that opens at pattern[open] ("[a-z]", "[!.]",
// "[]x]"), tested against byte `c`: whether it matches, with `end` just past
// its "]". Nothing when no "]" closes it; the "[" is then an ordinary byte.
std::optional<bool> inBracket(std::string_view pattern, std::size_t open, unsigned char c,
                              std::size_t& end) {
    std::size_t i = open + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    for (bool first = true; i < pattern.size() && (pattern[i] != ']' || first); first = false) {
        auto take = [&] {
            if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
            return static_cast<unsigned char>(pattern[i++]);
        };
        const unsigned char low = take();
        unsigned char high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            ++i;
            high = take();
        }
        if (low <= c && c <= high) found = true;
    }
    if (i >= pattern.size()) return std::nullopt;
    end = i + 1;
    return found != negate;
}

// The shell's matching of one glob against a name or a relative path: "*"
// any bytes, "?" one byte, "[...]" one byte of a set, none of them ever a
// "/"; a backslash makes the next byte plain. Done here rather than by the C
// library so that every system matches alike. A failed byte sends the match
// back to the latest "*", which takes one byte more; a "*" cannot take a "/",
// and an earlier "*" could not do better, since the "/" must then be matched
// by the pattern between them.
bool globMatches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starP = kNone;
    std::size_t starT = 0;
    while (t < text.size()) {
        bool matched = false;
        if (p < pattern.size()) {
            const char pc = pattern[p];
            std::size_t end = 0;
            std::optional<bool> bracket;
            if (pc == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == '?') {
                if (text[t] != '/') {
                    ++p;
                    matched = true;
                }
            } else if (pc == '[' && (bracket = inBracket(
                                         pattern, p, static_cast<unsigned char>(text[t]), end))) {
                if (*bracket && text[t] != '/') {
                    p = end;
                    matched = true;
                }
            } else {
                const std::size_t plain = pc == '\\' && p + 1 < pattern.size() ? p + 1 : p;
                if (pattern[plain] == text[t]) {
                    p = plain + 1;
                    matched = true;
                }
            }
        }
        if (matched) {
            ++t;
            continue;
        }
        if (starP == kNone || text[starT] == '/') return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

Exclusions::Exclusions(const std::vector<std::string>& globs) {
    for (const std::string& given : globs) {
        std::string glob = given;
        while (glob.size() > 1 && glob.back() == '/') glob.pop_back();
        bool anchored = false;
        bool anyDepth = false;
        for (;;) {
            if (glob.starts_with("./")) {
                glob.erase(0, 2);
                anchored = true;
            } else if (glob.size() > 1 && glob.front() == '/') {
                glob.erase(0, 1);
                anchored = true;
            } else if (glob.starts_with("**/")) {
                glob.erase(0, 3);
                anyDepth = true;
            } else {
                break;
            }
        }
        if (glob.empty() || glob == ".") continue;
        const bool hasSlash = glob.find('/') != std::string::npos;
        globs_.push_back(
            {given, std::move(glob), hasSlash || (anchored && !anyDepth), hasSlash && anyDepth});
    }
    matched_.reset(new std::atomic<bool>[globs_.size()]());
}

bool Exclusions::matches(const Glob& glob, std::string_view name,
                         std::string_view relativePath) const {
    if (!glob.onPath) return globMatches(glob.pattern, name);
    if (globMatches(glob.pattern, relativePath)) return true;
    if (!glob.anyDepth) return false;
    for (std::size_t slash = relativePath.find('/'); slash != std::string_view::npos;
         slash = relativePath.find('/', slash + 1)) {
        if (globMatches(glob.pattern, relativePath.substr(slash + 1))) return true;
    }
    return false;
}

bool Exclusions::excludes(std::string_view name, std::string_view relativePath) const {
    // Every glob not yet known to match is tried even once one has matched,
    // so that the record of unmatched globs is true.
    bool excluded = false;
    for (std::size_t i = 0; i < globs_.size(); ++i) {
        std::atomic<bool>& seen = matched_[i];
        if (excluded && seen.load(std::memory_order_relaxed)) continue;
        if (matches(globs_[i], name, relativePath)) {
            excluded = true;
            if (!seen.load(std::memory_order_relaxed)) seen.store(true, std::memory_order_relaxed);
        }
    }
    return excluded;
}

bool Exclusions::wouldExclude(std::string_view name, std::string_view relativePath) const {
    for (const Glob& glob : globs_)
        if (matches(glob, name, relativePath)) return true;
    return false;
}

Exclusions Exclusions::unrecorded() const {
    Exclusions copy;
    copy.globs_ = globs_;
    copy.matched_.reset(new std::atomic<bool>[globs_.size()]());
    return copy;
}

std::vector<std::string> Exclusions::given() const {
    std::vector<std::string> globs;
    for (const Glob& glob : globs_) globs.push_back(glob.given);
    return globs;
}

std::vector<std::string> Exclusions::unmatched() const {
    std::vector<std::string> globs;
    for (std::size_t i = 0; i < globs_.size(); ++i)
        if (!matched_[i].load(std::memory_order_relaxed)) globs.push_back(globs_[i].given);
    return globs;
}

}  // namespace kwelt
