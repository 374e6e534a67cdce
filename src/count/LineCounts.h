// LineCounts: the five line counts of one file.
#pragma once

#include <cstdint>

namespace kwelt {

// Counters are 64-bit: a file (or a run's sums) can exceed 2^31 lines, and a
// signed overflow would be undefined. Their text form is plain signed decimal
// whatever their width.
struct LineCounts {
    std::int64_t totalLines = 0;      // always the sum of the four below
    std::int64_t effectiveLines = 0;  // code
    std::int64_t commentLines = 0;
    std::int64_t macroLines = 0;  // preprocessor
    std::int64_t blankLines = 0;

    LineCounts& operator+=(const LineCounts& o) {
        totalLines += o.totalLines;
        effectiveLines += o.effectiveLines;
        commentLines += o.commentLines;
        macroLines += o.macroLines;
        blankLines += o.blankLines;
        return *this;
    }
    LineCounts& operator-=(const LineCounts& o) {
        totalLines -= o.totalLines;
        effectiveLines -= o.effectiveLines;
        commentLines -= o.commentLines;
        macroLines -= o.macroLines;
        blankLines -= o.blankLines;
        return *this;
    }
    friend LineCounts operator-(LineCounts a, const LineCounts& b) { return a -= b; }
    friend bool operator==(const LineCounts&, const LineCounts&) = default;
};

// Counts read back from a file nothing vouches for (a saved run, the history's
// cache) are summed through these: a sum past a count's range is refused
// (false, `sum` as it was) instead of overflowing. Counts the program made
// itself never come near the range.
namespace detail {
// `a` op `b` field by field into `a`, unless one field leaves the range
// (`op` says so, as __builtin_add_overflow does); then `a` stays as it was.
template <typename Op>
bool eachInRange(LineCounts& a, const LineCounts& b, Op op) {
    constexpr std::int64_t LineCounts::*kFields[] = {
        &LineCounts::totalLines, &LineCounts::effectiveLines, &LineCounts::commentLines,
        &LineCounts::macroLines, &LineCounts::blankLines};
    LineCounts r;
    for (const auto field : kFields)
        if (op(a.*field, b.*field, &(r.*field))) return false;
    a = r;
    return true;
}
}  // namespace detail

[[nodiscard]] inline bool addInRange(LineCounts& sum, const LineCounts& add) {
    return detail::eachInRange(sum, add, [](std::int64_t x, std::int64_t y, std::int64_t* r) {
        return __builtin_add_overflow(x, y, r);
    });
}

[[nodiscard]] inline bool subtractInRange(LineCounts& from, const LineCounts& take) {
    return detail::eachInRange(from, take, [](std::int64_t x, std::int64_t y, std::int64_t* r) {
        return __builtin_sub_overflow(x, y, r);
    });
}

// Sets `c.totalLines` to the sum of the four kinds; false (nothing changed)
// when that sum is past the range.
[[nodiscard]] inline bool totalInRange(LineCounts& c) {
    std::int64_t total = 0;
    if (__builtin_add_overflow(c.effectiveLines, c.commentLines, &total) ||
        __builtin_add_overflow(total, c.macroLines, &total) ||
        __builtin_add_overflow(total, c.blankLines, &total))
        return false;
    c.totalLines = total;
    return true;
}

}  // namespace kwelt
