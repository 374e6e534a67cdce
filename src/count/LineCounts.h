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

}  // namespace kwelt
