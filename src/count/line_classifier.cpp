#include "count/line_classifier.h"

#include <string.h>  // memrchr (glibc)
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/text_mode.h"

// KWELT_NO_SIMD builds the plain loops that processors without SSE2 run, so
// that the tests can check them on this one too.
#if defined(__SSE2__) && !defined(KWELT_NO_SIMD)
#define KWELT_SSE2 1
#include <emmintrin.h>
#endif

namespace kwelt {

static constexpr std::size_t kStretch = 16 * 1024;           // bytes per bitmap pass
static constexpr std::size_t kStretchWords = kStretch / 64;  // words per mask

// Where, in a stretch of lines, the line feeds, marks and visible bytes are.
struct StretchMasks {
    std::uint64_t lf[kStretchWords];
    std::uint64_t mark[kStretchWords];     // '"', '*', '/', '#'
    std::uint64_t visible[kStretchWords];  // neither blank nor line feed
};

namespace {

// The last `c` in [p, p + n), or null. glibc's memrchr where there is one;
// other C libraries (the Windows one) lack it.
inline const char* lastByte(const char* p, char c, std::size_t n) {
#if defined(__GLIBC__)
    return static_cast<const char*>(memrchr(p, c, n));
#else
    while (n > 0) {
        if (p[--n] == c) return p + n;
    }
    return nullptr;
#endif
}

inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

inline int lowestBit(unsigned mask) { return __builtin_ctz(mask); }

// First index >= p holding a slash or, unless `slashOnly`, a quote.
inline std::size_t findSlashOrQuote(const unsigned char* s, std::size_t p, std::size_t len,
                                    bool slashOnly) {
#if defined(KWELT_SSE2)
    const __m128i quote = _mm_set1_epi8(slashOnly ? '/' : '"');
    const __m128i slash = _mm_set1_epi8('/');
    while (p + 16 <= len) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return p + static_cast<std::size_t>(lowestBit(mask));
        p += 16;
    }
#endif
    while (p < len && s[p] != '/' && (slashOnly || s[p] != '"')) ++p;
    return p;
}

// First index >= p that can still change a line known to hold code: a slash
// (the second byte of "*/", the first of "//") and, until the segment's first
// quote was met, a quote. A lone star, a later quote or a "#" would only mark
// the line as code again, so they are skipped with everything else. When the
// slash closes a "*/", the index of its star is returned, so the caller meets
// the pair where a byte-by-byte walk would.
inline std::size_t findCodeStop(const unsigned char* s, std::size_t p, std::size_t len,
                                bool quoteSeen) {
    std::size_t q = findSlashOrQuote(s, p, len, quoteSeen);
    if (q < len && q > p && s[q] == '/' && s[q - 1] == '*') --q;
    return q;
}

// First index q >= p where "*/" starts, or len.
inline std::size_t findBlockClose(const unsigned char* s, std::size_t p, std::size_t len) {
#if defined(KWELT_SSE2)
    const __m128i star = _mm_set1_epi8('*');
    const __m128i slash = _mm_set1_epi8('/');
    while (p + 17 <= len) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 1));
        __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(a, star), _mm_cmpeq_epi8(b, slash));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return p + static_cast<std::size_t>(lowestBit(mask));
        p += 16;
    }
#endif
    for (; p + 1 < len; ++p) {
        if (s[p] == '*' && s[p + 1] == '/') return p;
    }
    return len;
}

// ---- the bitmap path ------------------------------------------------------------
//
// Most lines hold none of the marks, and for them the rules reduce to "blank,
// comment (inside a block comment) or code". One pass over a stretch of
// complete lines records, 64 bytes to a word, where the line feeds, the marks
// and the visible bytes are (StretchMasks); a line is then settled from its
// bits, and only lines holding a mark go through the segment scan.

inline void chunkMasks(const unsigned char* c, std::uint64_t& lf, std::uint64_t& mark,
                       std::uint64_t& visible) {
#if defined(KWELT_SSE2)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i star = _mm_set1_epi8('*');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    std::uint64_t l = 0, m = 0, b = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * k));
        __m128i isNl = _mm_cmpeq_epi8(v, nl);
        __m128i isMark =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, star)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, hash)));
        __m128i isBlank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)), isNl);
        const int shift = 16 * k;
        l |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isNl))) << shift;
        m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isMark))) << shift;
        b |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isBlank))) << shift;
    }
    lf = l;
    mark = m;
    visible = ~b;
#else
    std::uint64_t l = 0, m = 0, v = 0;
    for (int i = 0; i < 64; ++i) {
        const unsigned char x = c[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (x == '\n')
            l |= bit;
        else if (x != ' ' && x != '\t')
            v |= bit;
        if (x == '"' || x == '*' || x == '/' || x == '#') m |= bit;
    }
    lf = l;
    mark = m;
    visible = v;
#endif
}

// Any bit set in [from, to) of a mask?
inline bool anyBit(const std::uint64_t* mask, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    std::size_t w = from >> 6;
    const std::size_t last = (to - 1) >> 6;
    std::uint64_t bits = mask[w] & (~std::uint64_t{0} << (from & 63));
    while (w < last) {
        if (bits != 0) return true;
        bits = mask[++w];
    }
    const unsigned top = static_cast<unsigned>(to & 63);
    if (top != 0) bits &= (std::uint64_t{1} << top) - 1;
    return bits != 0;
}

// First set bit at or after `from`; the caller knows there is one.
inline std::size_t nextBit(const std::uint64_t* mask, std::size_t from) {
    std::size_t w = from >> 6;
    std::uint64_t bits = mask[w] & (~std::uint64_t{0} << (from & 63));
    while (bits == 0) bits = mask[++w];
    return (w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits));
}

// What a read of `size` bytes gives as a line: the bytes before its first NUL
// (`nul`, or null when the read holds none), else without its final LF.
inline std::size_t contentLength(const char* read, std::size_t size, const char* nul) {
    if (nul != nullptr && nul < read + size) return static_cast<std::size_t>(nul - read);
    return size > 0 && read[size - 1] == '\n' ? size - 1 : size;
}

}  // namespace

LineClassifier::LineClassifier() = default;
LineClassifier::~LineClassifier() = default;

void LineClassifier::reset() {
    counts_ = LineCounts{};
    inBlockComment_ = false;
    inString_ = false;
    ended_ = false;
    carryLen_ = 0;
}

void LineClassifier::feed(char* data, std::size_t size) {
    if (ended_) return;
    feedText(data, platform::toText(data, size, ended_));
}

void LineClassifier::feedConst(const char* data, std::size_t size) {
    constexpr std::size_t kChunk = 1 << 16;
    std::unique_ptr<char[]> scratch;
    while (size > 0 && !ended_) {
        const std::size_t n = size < kChunk ? size : kChunk;
        const char* end = data + platform::textLength(data, n, ended_);
        const char* cr =
            static_cast<const char*>(std::memchr(data, '\r', static_cast<std::size_t>(end - data)));
        if (cr == nullptr) {
            feedText(data, static_cast<std::size_t>(end - data));
        } else {
            // Bytes that must stay untouched lose their CRs on the way into a scratch copy.
            if (!scratch) scratch.reset(new char[kChunk]);
            const std::size_t head = static_cast<std::size_t>(cr - data);
            std::memcpy(scratch.get(), data, head);
            char* scratchEnd = platform::copyWithoutCr(cr, end, scratch.get() + head);
            feedText(scratch.get(), static_cast<std::size_t>(scratchEnd - scratch.get()));
        }
        data += n;
        size -= n;
    }
}

void LineClassifier::feedText(const char* text, std::size_t size) {
    const char* p = text;
    const char* const end = text + size;
    if (carryLen_ > 0) {
        std::size_t take = kReadLimit - carryLen_;
        if (take > size) take = size;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', take));
        if (lf != nullptr) take = static_cast<std::size_t>(lf - p) + 1;
        std::memcpy(carry_ + carryLen_, p, take);
        carryLen_ += take;
        p += take;
        if (lf == nullptr && carryLen_ < kReadLimit) return;  // the whole block is in the carry
        classifyRead(carry_, carryLen_);
        carryLen_ = 0;
    }
    if (observer_ != nullptr) {
        feedLines<true>(p, static_cast<std::size_t>(end - p));
    } else {
        feedLines<false>(p, static_cast<std::size_t>(end - p));
    }
}

// Whole reads of a block (the carry already settled); an unfinished last read
// goes to the carry.
template <bool kObserved>
void LineClassifier::feedLines(const char* text, std::size_t size) {
    const char* p = text;
    const char* const end = text + size;
    // A NUL cuts a read's content short; search for it once per block rather
    // than once per line, since almost no source file holds one.
    const char* nul =
        static_cast<const char*>(std::memchr(p, '\0', static_cast<std::size_t>(end - p)));
    while (p < end) {
        // Complete lines free of NUL take the bitmap path a stretch at a time;
        // whatever is left (a NUL, a line longer than a stretch, the unfinished
        // tail of the block) takes the read-by-read path below.
        if (nul == nullptr || nul - p >= static_cast<std::ptrdiff_t>(kStretch)) {
            std::size_t window = static_cast<std::size_t>(end - p);
            if (window > kStretch) window = kStretch;
            const char* lastLf = lastByte(p, '\n', window);
            if (lastLf != nullptr) {
                const char* stretchEnd = lastLf + 1;
                classifyStretch<kObserved>(reinterpret_cast<const unsigned char*>(p),
                                           static_cast<std::size_t>(stretchEnd - p));
                p = stretchEnd;
                continue;
            }
        }
        std::size_t rest = static_cast<std::size_t>(end - p);
        std::size_t limit = rest < kReadLimit ? rest : kReadLimit;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', limit));
        const char* readEnd;
        if (lf != nullptr) {
            readEnd = lf + 1;
        } else if (rest >= kReadLimit) {
            readEnd = p + kReadLimit;
        } else {
            std::memcpy(carry_, p, rest);
            carryLen_ = rest;
            return;
        }
        const std::size_t contentLen = contentLength(p, static_cast<std::size_t>(readEnd - p), nul);
        if (nul != nullptr && nul < readEnd) {
            nul = static_cast<const char*>(
                std::memchr(readEnd, '\0', static_cast<std::size_t>(end - readEnd)));
        }
        const LineClass cls =
            classifyContent(reinterpret_cast<const unsigned char*>(p), contentLen);
        if constexpr (kObserved) tell(cls, reinterpret_cast<const unsigned char*>(p), contentLen);
        p = readEnd;
    }
}

// A stretch of complete lines (it ends with a LF) holding no NUL.
template <bool kObserved>
void LineClassifier::classifyStretch(const unsigned char* s, std::size_t n) {
    if (!masks_) masks_.reset(new StretchMasks);
    StretchMasks& m = *masks_;
    const std::size_t full = n / 64;
    for (std::size_t w = 0; w < full; ++w) chunkMasks(s + 64 * w, m.lf[w], m.mark[w], m.visible[w]);
    if (n % 64 != 0) {
        // Pad the last chunk with blanks: they are no line feed, mark or visible byte.
        unsigned char tail[64];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, s + 64 * full, n % 64);
        chunkMasks(tail, m.lf[full], m.mark[full], m.visible[full]);
    }

    std::size_t start = 0;
    while (start < n) {
        const std::size_t lf = nextBit(m.lf, start);
        if (lf - start >= kReadLimit) {
            // A read stops after 1022 bytes; the rest of the physical line
            // comes as further lines.
            const LineClass cls = classifyContent(s + start, kReadLimit);
            if constexpr (kObserved) tell(cls, s + start, kReadLimit);
            start += kReadLimit;
            continue;
        }
        LineClass cls;
        if (anyBit(m.mark, start, lf)) {
            cls = classifyContent(s + start, lf - start);
        } else {
            ++counts_.totalLines;
            if (!anyBit(m.visible, start, lf)) {
                ++counts_.blankLines;
                cls = LineClass::blank;
            } else if (inBlockComment_) {
                ++counts_.commentLines;
                cls = LineClass::comment;
            } else {
                ++counts_.effectiveLines;
                cls = LineClass::effective;
            }
        }
        if constexpr (kObserved) tell(cls, s + start, lf - start);
        start = lf + 1;
    }
}

void LineClassifier::classifyRead(const char* read, std::size_t size) {
    const char* nul = static_cast<const char*>(std::memchr(read, '\0', size));
    const std::size_t len = contentLength(read, size, nul);
    const LineClass cls = classifyContent(reinterpret_cast<const unsigned char*>(read), len);
    if (observer_ != nullptr) tell(cls, reinterpret_cast<const unsigned char*>(read), len);
}

LineCounts LineClassifier::finish(bool readFailed) {
    if (carryLen_ > 0 && !readFailed) classifyRead(carry_, carryLen_);
    carryLen_ = 0;
    return counts_;
}

// One line's content (LF removed, nothing after a NUL). The scan visits the
// marks in the order of their positions, which is the order in which a
// byte-by-byte walk comparing each position with the segment's first
// occurrences would meet them; bytes between marks matter only as "visible or
// blank", so they are skipped in bulk.
LineClass LineClassifier::classifyContent(const unsigned char* s, std::size_t len) {
    ++counts_.totalLines;
    bool blank = true;
    bool code = false;
    bool macro = false;
    bool lineComment = false;
    std::size_t seg = 0;

    for (;;) {
        std::size_t lead = seg;
        while (lead < len && isBlank(s[lead])) ++lead;
        if (lead >= len) break;  // an empty or all-blank segment ends the scan
        blank = false;

        // A "/*" opens a comment only as the first visible byte of its segment
        // (and then, being first, it is also the segment's first "/*").
        if (s[lead] == '/' && lead + 1 < len && s[lead + 1] == '*') {
            inBlockComment_ = true;
            seg = lead + 2;
            continue;
        }
        if (inBlockComment_) {
            // Inside a comment only the first "*/" can change anything.
            std::size_t close = findBlockClose(s, lead, len);
            if (close >= len) break;
            inBlockComment_ = false;
            seg = close + 2;
            continue;
        }

        bool quoteSeen = false;
        bool hashSeen = false;
        bool newSegment = false;
        std::size_t p = lead;
        while (p < len) {
            unsigned char c = s[p];
            switch (c) {
                case '"':
                    if (!quoteSeen) {
                        quoteSeen = true;
                        inString_ = !inString_;
                    }
                    code = true;
                    break;
                case '*':
                    if (p + 1 < len && s[p + 1] == '/') {
                        // A stray "*/" outside a comment still ends the segment;
                        // its two bytes are not code.
                        seg = p + 2;
                        newSegment = true;
                    } else {
                        code = true;
                    }
                    break;
                case '/':
                    if (p + 1 < len && s[p + 1] == '/') {
                        lineComment = true;
                    } else {
                        code = true;  // a "/*" behind code opens nothing
                    }
                    break;
                case '#':
                    if (!hashSeen) {
                        hashSeen = true;
                        if (!inString_ && !code) {
                            macro = true;
                            break;
                        }
                    }
                    code = true;
                    break;
                case ' ':
                case '\t': break;
                default: code = true; break;
            }
            if (newSegment || lineComment || macro) break;
            ++p;
            if (code) p = findCodeStop(s, p, len, quoteSeen);
        }
        if (!newSegment) break;
    }

    if (blank) {
        ++counts_.blankLines;
        return LineClass::blank;
    }
    if (macro) {
        ++counts_.macroLines;
        return LineClass::macro;
    }
    if (inBlockComment_ || lineComment || !code) {
        ++counts_.commentLines;
        return LineClass::comment;
    }
    ++counts_.effectiveLines;
    return LineClass::effective;
}

LineCounts countBytes(const char* data, std::size_t size) {
    LineClassifier classifier;
    classifier.reset();
    classifier.feedConst(data, size);
    return classifier.finish();
}

}  // namespace kwelt
