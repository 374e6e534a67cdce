// The line classifier over bytes: the rules that decide whether a line of C or
// C++ is blank, a macro (preprocessor) line, a comment line or code.
//
// The classifier does not tokenize. It reads the file the way a text-mode
// reader of the platform the program was born on does, and knows five marks
// ("#", "//", "/*", "*/" and the double quote) and two blanks (space, tab):
//
//  * Reading: every CR is dropped wherever it stands (so a lone CR joins two
//    lines), byte 0x1A ends the data, and the text is taken in reads of at most
//    1022 bytes up to and including LF. Every read is one line: a physical line
//    of 1022 or more bytes counts as two or more. A NUL ends a line's content.
//  * A line is scanned in segments: the first is the whole line, and a "/*"
//    that opens a comment or a "*/" that closes one starts a new segment behind
//    it. Only the first "#", "//", "/*", "*/" and quote of a segment are marks;
//    a "/*" opens a comment only as the segment's first visible byte.
//  * Classification, first match wins: blank (only spaces and tabs); macro;
//    comment (the line ends inside a block comment, or a "//" was reached
//    outside one); code (a visible byte outside comments); comment.
//
// The string flag flips at most once per segment, at its first quote, and
// carries over line ends and never past the end of a file.
//
// The classifier is fed the file's raw bytes in blocks of any size; the
// counts do not depend on where the blocks are cut.
//
// Complete lines are settled from bitmaps of a stretch of text (where the line
// feeds, blanks, quotes, "#", "//", "/*" and "*/" are), built 16, 32 or 64
// bytes at a time by whichever instruction set the processor has; every path
// gives the same counts, and the tests hold each one to the same model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "count/LineCounts.h"

namespace kwelt {

struct StretchMasks;

// The instruction sets the bitmaps can be built with. Every build has `plain`;
// x86-64 builds with GCC or clang also have `sse2` and, where the processor
// runs them, `avx2` and `avx512` (AVX-512BW), compiled function by function so
// that one program runs on every x86-64. The fastest available one is used.
enum class ClassifierPath : std::uint8_t { plain, sse2, avx2, avx512 };
inline constexpr ClassifierPath kClassifierPaths[] = {ClassifierPath::plain, ClassifierPath::sse2,
                                                      ClassifierPath::avx2, ClassifierPath::avx512};

const char* classifierPathName(ClassifierPath path);
// Compiled into this program (KWELT_NO_SIMD leaves only `plain`).
bool classifierPathBuilt(ClassifierPath path);
// Compiled in, and this processor (and its system) runs it.
bool classifierPathAvailable(ClassifierPath path);
// The path every classifier uses from its next block on.
ClassifierPath classifierPath();
// For tests and benchmarks, which hold every path to the same counts: every
// classifier uses `path` from its next block on. False, and no change, where
// the path is not available.
bool setClassifierPath(ClassifierPath path);

// The class a line is counted in.
enum class LineClass : std::uint8_t { effective, comment, macro, blank };

// Adds one line of class `cls` to `counts`.
inline void countLine(LineCounts& counts, LineClass cls) {
    ++counts.totalLines;
    switch (cls) {
        case LineClass::effective: ++counts.effectiveLines; break;
        case LineClass::comment: ++counts.commentLines; break;
        case LineClass::macro: ++counts.macroLines; break;
        case LineClass::blank: ++counts.blankLines; break;
    }
}

// Told of every line as it is counted, in file order, for callers that need
// more than the sums: a line diff, a line-by-line explanation.
class LineObserver {
public:
    virtual ~LineObserver() = default;
    // `content` is the line as the rules see it: the read without its LF and
    // without anything from a NUL on; the bytes are valid only during the call.
    virtual void line(LineClass cls, std::string_view content) = 0;
};

// What a line hands on to the next beyond its bytes: whether a block comment
// is open and the string flag. Two classifiers at the same place of a file in
// the same state count everything behind it alike, which is what lets pieces
// of one file be counted apart and joined.
struct CarriedState {
    bool inBlockComment = false;
    bool inString = false;
    friend bool operator==(const CarriedState&, const CarriedState&) = default;
};

class LineClassifier {
public:
    LineClassifier();
    ~LineClassifier();
    LineClassifier(const LineClassifier&) = delete;
    LineClassifier& operator=(const LineClassifier&) = delete;

    static constexpr std::size_t kReadLimit = 1022;  // bytes per read, LF included

    // Starts a new file: zero counts, no block comment, string flag off.
    void reset();
    // Starts at a line's start inside a file, in `state`, with zero counts.
    void reset(CarriedState state);
    CarriedState carried() const { return {inBlockComment_, inString_}; }
    // The lines counted so far (a read not yet complete is not among them).
    const LineCounts& counts() const { return counts_; }

    // Every line from now on is also told to `observer` (null: none). Plain
    // counting never pays for it: the observed path is a separate instance
    // of the line loop, chosen once per stretch of lines.
    void setObserver(LineObserver* observer) { observer_ = observer; }

    // Raw bytes of the file, in order. `data` may be rewritten in place (CRs
    // squeezed out); use feedConst for bytes that must stay untouched.
    void feed(char* data, std::size_t size);
    void feedConst(const char* data, std::size_t size);

    // Ends the file: a last line without LF is counted. With `readFailed`, the
    // line that a failed read cut short is dropped instead.
    LineCounts finish(bool readFailed = false);

    // True once 0x1A was seen: later bytes cannot change the counts.
    bool ended() const { return ended_; }

    // Classifies one read (at most kReadLimit bytes, LF included if any,
    // no CR) as one line. Public for tests and benchmarks of the rules alone.
    void classifyRead(const char* read, std::size_t size);

private:
    void feedText(const char* text, std::size_t size);
    void feedLines(const char* text, std::size_t size);
    LineClass classifyContent(const unsigned char* s, std::size_t len);
    void tell(LineClass cls, const unsigned char* s, std::size_t len) {
        observer_->line(cls, std::string_view(reinterpret_cast<const char*>(s), len));
    }

    LineCounts counts_;
    bool inBlockComment_ = false;
    bool inString_ = false;
    bool ended_ = false;
    std::size_t carryLen_ = 0;
    char carry_[1024];                     // a read that straddles two blocks
    std::unique_ptr<StretchMasks> masks_;  // the bitmap path's scratch, made on first use
    LineObserver* observer_ = nullptr;
};

// Counts a whole file already in memory.
LineCounts countBytes(const char* data, std::size_t size);

}  // namespace kwelt
