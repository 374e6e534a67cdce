#include "count/line_classifier.h"

#include <string.h>  // memrchr (glibc)
#include <atomic>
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

// The wider paths are compiled for their instruction sets one function at a
// time (the rest of the program stays x86-64 as it is) and taken only where
// the processor reports them.
#if defined(KWELT_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#define KWELT_WIDE 1
#include <immintrin.h>
#define KWELT_AVX2_TARGET "avx2,popcnt,bmi"
#define KWELT_AVX512_TARGET "avx512f,avx512bw,avx2,popcnt,bmi"
#endif

#if defined(__GNUC__)
#define KWELT_ALWAYS_INLINE __attribute__((always_inline)) inline
#define KWELT_FLATTEN __attribute__((flatten))
#else
#define KWELT_ALWAYS_INLINE inline
#define KWELT_FLATTEN
#endif

namespace kwelt {

static constexpr std::size_t kStretch = 8 * 1024;            // bytes per bitmap pass
static constexpr std::size_t kStretchWords = kStretch / 64;  // words per mask

// What the lines of a stretch need, 64 bytes to a word; kept side by side
// since a line's steps look at several of them at the same word.
struct WordMasks {
    std::uint64_t lf;
    std::uint64_t visible;     // neither blank nor line feed
    std::uint64_t quote;       // '"'
    std::uint64_t close;       // the '*' of "*/"
    std::uint64_t stop;        // the first byte of "//" or "*/": where a code segment's scan stops
    std::uint64_t markedLf;    // line feeds of lines that hold '"', '#', "//", "/*" or "*/"
    std::uint64_t nonblankLf;  // line feeds of lines that hold a visible byte
    std::int64_t nonblankBefore;  // nonblankLf bits in the words before this one
};

struct StretchMasks {
    WordMasks words[kStretchWords + 1];      // one more behind the last one filled: no bits
    std::uint16_t markedEnds[kStretch + 8];  // the markedLf bits in order, as positions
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

// What a read of `size` bytes gives as a line: the bytes before its first NUL
// (`nul`, or null when the read holds none), else without its final LF.
inline std::size_t contentLength(const char* read, std::size_t size, const char* nul) {
    if (nul != nullptr && nul < read + size) return static_cast<std::size_t>(nul - read);
    return size > 0 && read[size - 1] == '\n' ? size - 1 : size;
}

// ---- the bitmap path ------------------------------------------------------------
//
// A stretch of complete lines, none as long as a read and none holding a NUL,
// is first turned into WordMasks; then only the lines holding a mark are
// visited, each settled by jumping from bit to bit. Every other line is blank,
// code, or comment when it lies inside a block comment, and those are counted
// in bulk: lines and lines with a visible byte by population counts of the
// whole stretch, the ones inside a comment by counts over the runs between
// the marked lines that leave a comment open.

// The bytes of 64 that are of each kind the rules tell apart; the pairs
// ("//", "/*", "*/") are marked at their first byte, which needs the 65th byte.
struct ByteClasses {
    std::uint64_t lf;
    std::uint64_t blank;  // space, tab
    std::uint64_t quote;
    std::uint64_t close;  // "*/"
    std::uint64_t stop;   // "//", "*/"
    std::uint64_t mark;   // '"', '#', "//", "/*", "*/"
    std::uint64_t nul;    // not zero when the 64 bytes hold a NUL
};

// One class per instruction set: made once per stretch (the wide ones keep
// their constants in registers), then `get(c)` for every 64 bytes, reading
// c[0, 65).
struct PlainClasses {
    ByteClasses get(const unsigned char* c) const {
        std::uint64_t lf = 0, blank = 0, quote = 0, hash = 0, slash = 0, star = 0, nul = 0;
        for (int i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            switch (c[i]) {
                case '\n': lf |= bit; break;
                case ' ':
                case '\t': blank |= bit; break;
                case '"': quote |= bit; break;
                case '#': hash |= bit; break;
                case '/': slash |= bit; break;
                case '*': star |= bit; break;
                case '\0': nul |= bit; break;
                default: break;
            }
        }
        const std::uint64_t slashNext = slash >> 1 | std::uint64_t{c[64] == '/'} << 63;
        const std::uint64_t starNext = star >> 1 | std::uint64_t{c[64] == '*'} << 63;
        const std::uint64_t lineComment = slash & slashNext;
        const std::uint64_t close = star & slashNext;
        return {lf,
                blank,
                quote,
                close,
                lineComment | close,
                quote | hash | lineComment | close | (slash & starNext),
                nul};
    }
};

#if defined(KWELT_SSE2)
struct Sse2Classes {
    __m128i nl = _mm_set1_epi8('\n');
    __m128i space = _mm_set1_epi8(' ');
    __m128i tab = _mm_set1_epi8('\t');
    __m128i quote = _mm_set1_epi8('"');
    __m128i hash = _mm_set1_epi8('#');
    __m128i slash = _mm_set1_epi8('/');
    __m128i star = _mm_set1_epi8('*');

    static std::uint64_t bits(__m128i hit, int shift) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << shift;
    }
    ByteClasses get(const unsigned char* c) const {
        ByteClasses k{};
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i + 1));
            const __m128i isSlash = _mm_cmpeq_epi8(v, slash);
            const __m128i isStar = _mm_cmpeq_epi8(v, star);
            const __m128i slashNext = _mm_cmpeq_epi8(next, slash);
            const __m128i close = _mm_and_si128(isStar, slashNext);
            const __m128i stop = _mm_or_si128(_mm_and_si128(isSlash, slashNext), close);
            const __m128i isQuote = _mm_cmpeq_epi8(v, quote);
            const __m128i open = _mm_and_si128(isSlash, _mm_cmpeq_epi8(next, star));
            const __m128i mark = _mm_or_si128(_mm_or_si128(isQuote, _mm_cmpeq_epi8(v, hash)),
                                              _mm_or_si128(stop, open));
            const int shift = 16 * i;
            k.lf |= bits(_mm_cmpeq_epi8(v, nl), shift);
            k.blank |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)), shift);
            k.quote |= bits(isQuote, shift);
            k.close |= bits(close, shift);
            k.stop |= bits(stop, shift);
            k.mark |= bits(mark, shift);
            k.nul |= bits(_mm_cmpeq_epi8(v, _mm_setzero_si128()), shift);
        }
        return k;
    }
};
#endif

#if defined(KWELT_WIDE)
#define KWELT_AVX2 __attribute__((target(KWELT_AVX2_TARGET)))
#define KWELT_AVX512 __attribute__((target(KWELT_AVX512_TARGET)))

struct Avx2Classes {
    __m256i nl, space, tab, quote, hash, slash, star;

    KWELT_AVX2 Avx2Classes()
        : nl(_mm256_set1_epi8('\n')),
          space(_mm256_set1_epi8(' ')),
          tab(_mm256_set1_epi8('\t')),
          quote(_mm256_set1_epi8('"')),
          hash(_mm256_set1_epi8('#')),
          slash(_mm256_set1_epi8('/')),
          star(_mm256_set1_epi8('*')) {}

    KWELT_AVX2 static std::uint64_t bits(__m256i low, __m256i high) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
    }
    struct Half {
        __m256i lf, blank, quote, close, stop, mark;
    };
    KWELT_AVX2 Half half(const unsigned char* c) const {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 1));
        const __m256i isSlash = _mm256_cmpeq_epi8(v, slash);
        const __m256i isStar = _mm256_cmpeq_epi8(v, star);
        const __m256i slashNext = _mm256_cmpeq_epi8(next, slash);
        Half h;
        h.lf = _mm256_cmpeq_epi8(v, nl);
        h.blank = _mm256_or_si256(_mm256_cmpeq_epi8(v, space), _mm256_cmpeq_epi8(v, tab));
        h.quote = _mm256_cmpeq_epi8(v, quote);
        h.close = _mm256_and_si256(isStar, slashNext);
        h.stop = _mm256_or_si256(_mm256_and_si256(isSlash, slashNext), h.close);
        const __m256i open = _mm256_and_si256(isSlash, _mm256_cmpeq_epi8(next, star));
        h.mark = _mm256_or_si256(_mm256_or_si256(h.quote, _mm256_cmpeq_epi8(v, hash)),
                                 _mm256_or_si256(h.stop, open));
        return h;
    }
    KWELT_AVX2 ByteClasses get(const unsigned char* c) const {
        const Half lo = half(c);
        const Half hi = half(c + 32);
        // Any NUL: the smaller of each two bytes is zero somewhere.
        const __m256i least =
            _mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 32)));
        const auto nul = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())));
        return {bits(lo.lf, hi.lf),
                bits(lo.blank, hi.blank),
                bits(lo.quote, hi.quote),
                bits(lo.close, hi.close),
                bits(lo.stop, hi.stop),
                bits(lo.mark, hi.mark),
                nul};
    }
};

struct Avx512Classes {
    __m512i nl, space, tab, quote, hash, slash, star;

    KWELT_AVX512 Avx512Classes()
        : nl(_mm512_set1_epi8('\n')),
          space(_mm512_set1_epi8(' ')),
          tab(_mm512_set1_epi8('\t')),
          quote(_mm512_set1_epi8('"')),
          hash(_mm512_set1_epi8('#')),
          slash(_mm512_set1_epi8('/')),
          star(_mm512_set1_epi8('*')) {}

    KWELT_AVX512 ByteClasses get(const unsigned char* c) const {
        const __m512i v = _mm512_loadu_si512(c);
        const __m512i next = _mm512_loadu_si512(c + 1);
        const std::uint64_t isSlash = _mm512_cmpeq_epi8_mask(v, slash);
        const std::uint64_t slashNext = _mm512_cmpeq_epi8_mask(next, slash);
        ByteClasses k;
        k.lf = _mm512_cmpeq_epi8_mask(v, nl);
        k.blank = _mm512_cmpeq_epi8_mask(v, space) | _mm512_cmpeq_epi8_mask(v, tab);
        k.quote = _mm512_cmpeq_epi8_mask(v, quote);
        k.close = _mm512_cmpeq_epi8_mask(v, star) & slashNext;
        k.stop = (isSlash & slashNext) | k.close;
        k.mark = k.quote | _mm512_cmpeq_epi8_mask(v, hash) | k.stop |
                 (isSlash & _mm512_cmpeq_epi8_mask(next, star));
        k.nul = ~_mm512_test_epi8_mask(v, v);
        return k;
    }
};
#endif

KWELT_ALWAYS_INLINE int popcount(std::uint64_t x) { return __builtin_popcountll(x); }

// a + b + carry; carry becomes the carry out (0 or 1).
KWELT_ALWAYS_INLINE std::uint64_t addWithCarry(std::uint64_t a, std::uint64_t b,
                                               unsigned char& carry) {
#if defined(KWELT_WIDE)
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    return sum;
#else
    std::uint64_t sum;
    const bool c1 = __builtin_add_overflow(a, b, &sum);
    const bool c2 = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
    carry = static_cast<unsigned char>(c1 || c2);
    return sum;
#endif
}

// What building the masks found: the leading part of the stretch made of
// lines shorter than a read (the rest starts with a longer line), its lines,
// its lines with a visible byte and its lines with a mark.
struct Built {
    std::size_t size;
    std::int64_t lines;
    std::int64_t nonblank;
    std::size_t marked;
    bool nulMet;  // the stretch was cut in front of a NUL's line
};

// Appends the positions of the bits of `bits` (base: the word's first) to
// `out`: two written whether there are that many or not, so that the usual
// zero to two cost no branch; `out` has room for that behind the stretch.
KWELT_ALWAYS_INLINE std::size_t appendPositions(std::uint16_t* out, std::size_t base,
                                                std::uint64_t bits) {
    const auto count = static_cast<std::size_t>(popcount(bits));
    // The top bit stands in for none, so that every count of trailing zeros is defined.
    for (int i = 0; i < 2; ++i) {
        out[i] = static_cast<std::uint16_t>(
            base + static_cast<std::size_t>(__builtin_ctzll(bits | std::uint64_t{1} << 63)));
        bits &= bits - 1;
    }
    for (std::size_t i = 2; i < count; ++i) {
        out[i] = static_cast<std::uint16_t>(base + static_cast<std::size_t>(__builtin_ctzll(bits)));
        bits &= bits - 1;
    }
    return count;
}

// The start of the line whose LF is at `end`. Most lines start in the word
// of their LF or the one before, which is chosen without a branch.
KWELT_ALWAYS_INLINE std::size_t lineStartOf(const WordMasks* m, std::size_t end) {
    const std::size_t w = end >> 6;
    const std::uint64_t here = m[w].lf & ((std::uint64_t{1} << (end & 63)) - 1);
    const std::uint64_t notFirst = std::uint64_t{0} - (w != 0);
    const std::uint64_t before = m[w - (w != 0)].lf & notFirst;
    const std::uint64_t useHere = std::uint64_t{0} - (here != 0);
    const std::uint64_t bits = (here & useHere) | (before & ~useHere);
    const std::size_t word = w - 1 + (useHere & 1);
    if (bits != 0) [[likely]]
        return (word << 6) + 64 - static_cast<std::size_t>(__builtin_clzll(bits));
    for (std::size_t v = w != 0 ? w - 1 : 0; v-- > 0;) {
        if (m[v].lf != 0) return (v << 6) + 64 - static_cast<std::size_t>(__builtin_clzll(m[v].lf));
    }
    return 0;
}

// Fills `scratch` for the stretch s[0, n) (n > 0, s[n - 1] is a LF). Stops in
// front of the first line of a read's length or longer, whose reads are cut
// where no line feed is, and of the first line holding a NUL, whose content
// ends there: the masks show neither.
//
// Two passes, so that each keeps its values in registers: the bytes' classes
// first (the blanks and marks parked in the fields the second pass fills),
// then what lines hold, which carries from word to word.
template <class Classes>
KWELT_ALWAYS_INLINE Built buildMasks(const unsigned char* s, std::size_t n, StretchMasks& scratch) {
    WordMasks* const m = scratch.words;
    const std::size_t words = (n + 63) / 64;
    const std::size_t full = (n - 1) / 64;  // words with a 65th byte in the stretch
    const Classes classes;
    Built built{n, 0, 0, 0, false};
    std::uint16_t* ends = scratch.markedEnds;
    std::uint64_t visibleBefore = 0;  // the byte before this word is visible
    unsigned char blankCarry = 0;     // a run of blanks behind a visible byte goes on here
    unsigned char markCarry = 0;      // a line holding a mark goes on here
    std::size_t sinceLf = 0;          // words in a row without a line feed
    // Both passes a kilobyte at a time: a cut wastes little of the first.
    constexpr std::size_t kChunkWords = 16;
    for (std::size_t chunk = 0; chunk < words; chunk += kChunkWords) {
        const std::size_t chunkEnd = chunk + kChunkWords < words ? chunk + kChunkWords : words;
        std::uint64_t nul = 0;
        for (std::size_t w = chunk; w < chunkEnd; ++w) {
            ByteClasses k;
            if (w < full) {
                k = classes.get(s + 64 * w);
            } else {
                // The last chunk, padded with blanks: they are no line feed, mark
                // or visible byte.
                unsigned char tail[65];
                std::memset(tail, ' ', sizeof tail);
                std::memcpy(tail, s + 64 * w, n - 64 * w);
                k = classes.get(tail);
            }
            WordMasks& out = m[w];
            out.lf = k.lf;
            out.visible = ~(k.blank | k.lf);
            out.quote = k.quote;
            out.close = k.close;
            out.stop = k.stop;
            out.markedLf = k.mark;  // parked until the second pass
            out.nonblankLf = k.blank;
            nul |= k.nul;
        }

        std::size_t limit = chunkEnd;  // words the second pass takes
        if (nul != 0) [[unlikely]] {
            // The line holding the first NUL, and all behind it, are left to
            // the reads; the word that line starts in keeps only the lines
            // before it. Words before this chunk hold no line feed behind it.
            const auto* at =
                static_cast<const unsigned char*>(std::memchr(s + 64 * chunk, 0, n - 64 * chunk));
            const void* lastLf =
                lastByte(reinterpret_cast<const char*>(s), '\n', static_cast<std::size_t>(at - s));
            built.size =
                lastLf == nullptr
                    ? 0
                    : static_cast<std::size_t>(static_cast<const unsigned char*>(lastLf) - s + 1);
            built.nulMet = true;
            limit = (built.size + 63) / 64;
            if (limit > chunk && built.size % 64 != 0) {
                const std::uint64_t keep = (std::uint64_t{1} << (built.size % 64)) - 1;
                WordMasks& last = m[limit - 1];
                last.lf &= keep;
                last.markedLf &= keep;
                last.nonblankLf |= ~keep;
            }
        }

        bool longLine = false;
        for (std::size_t w = chunk; w < limit; ++w) {
            WordMasks& out = m[w];
            const std::uint64_t lf = out.lf;
            const std::uint64_t mark = out.markedLf;
            const std::uint64_t blank = out.nonblankLf;
            // A line as long as a read spans 14 words or more without a line
            // feed; only then is it measured, up to its line feed.
            if (lf == 0) [[unlikely]] {
                if (++sinceLf == 14) {
                    const std::size_t start = lineStartOf(m, 64 * w);
                    const auto* lineEnd = static_cast<const unsigned char*>(
                        std::memchr(s + 64 * w, '\n', n - 64 * w));
                    if (static_cast<std::size_t>(lineEnd - s) - start >=
                        LineClassifier::kReadLimit) {
                        built.size = start;
                        built.nulMet = false;
                        longLine = true;
                        break;
                    }
                }
            } else {
                sinceLf = 0;
            }
            const std::uint64_t visible = ~(blank | lf);

            // A line holds a visible byte when its line feed comes right behind
            // one or behind blanks behind one: a carry started at the first
            // blank after each visible byte runs through the blanks and lands on
            // the byte after them.
            const std::uint64_t behindVisible = visible << 1 | visibleBefore;
            const std::uint64_t landed = addWithCarry(blank, behindVisible & blank, blankCarry);
            const std::uint64_t nonblankLf = lf & ((landed & ~blank) | behindVisible);
            visibleBefore = visible >> 63;
            // Likewise a line holds a mark when a carry from its marks, run
            // through the rest of the line, lands on its line feed.
            const std::uint64_t markedLf = lf & addWithCarry(~lf, mark, markCarry);

            out.markedLf = markedLf;
            out.nonblankLf = nonblankLf;
            out.nonblankBefore = built.nonblank;
            built.lines += popcount(lf);
            built.nonblank += popcount(nonblankLf);
            const std::size_t count = appendPositions(ends, 64 * w, markedLf);
            ends += count;
            built.marked += count;
        }
        if (longLine || nul != 0) break;
    }
    // A cut stretch ends where the lines before the cut end: no bit lies
    // behind it, and the word after it has none.
    WordMasks& after = m[(built.size + 63) / 64];
    after = WordMasks{};
    after.nonblankBefore = built.nonblank;
    return built;
}

// The first bit of F at or after `from` and before `end`, else `end`.
template <std::uint64_t WordMasks::*F>
KWELT_ALWAYS_INLINE std::size_t firstBit(const WordMasks* m, std::size_t from, std::size_t end) {
    if (from >= end) return end;
    std::size_t w = from >> 6;
    const std::size_t last = (end - 1) >> 6;
    std::uint64_t bits = m[w].*F & (~std::uint64_t{0} << (from & 63));
    while (bits == 0) {
        if (++w > last) return end;
        bits = m[w].*F;
    }
    const std::size_t at = (w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits));
    return at < end ? at : end;
}

// Lines with a visible byte that end before `at`.
KWELT_ALWAYS_INLINE std::int64_t nonblankBefore(const WordMasks* m, std::size_t at) {
    const WordMasks& word = m[at >> 6];
    return word.nonblankBefore + popcount(word.nonblankLf & ((std::uint64_t{1} << (at & 63)) - 1));
}

// One line of a stretch, s[start, end) with its LF at `end`: the segment scan
// of classifyContent, each step a jump to the next bit that can matter.
KWELT_ALWAYS_INLINE LineClass settleLine(const unsigned char* s, const WordMasks* m,
                                         std::size_t start, std::size_t end, bool& inBlock,
                                         bool& inString) {
    bool blank = true;
    bool code = false;
    std::size_t seg = start;
    for (;;) {
        const std::size_t lead = firstBit<&WordMasks::visible>(m, seg, end);
        if (lead == end) break;
        blank = false;
        const unsigned char c = s[lead];
        const unsigned char next = s[lead + 1];  // the LF at the latest
        // A "/*" opens a comment only as the first visible byte of its segment.
        if (c == '/' && next == '*') {
            inBlock = true;
            seg = lead + 2;
            continue;
        }
        if (inBlock) {
            const std::size_t close = firstBit<&WordMasks::close>(m, lead, end);
            if (close == end) break;
            inBlock = false;
            seg = close + 2;
            continue;
        }
        if (c == '#' && !inString && !code) return LineClass::macro;
        if (c == '*' && next == '/') {  // a stray "*/" ends the segment and is no code
            seg = lead + 2;
            continue;
        }
        if (c == '/' && next == '/') return LineClass::comment;
        code = true;
        // From here only the segment's first "//" or "*/" and its first quote
        // before that can change anything.
        const std::size_t stop = firstBit<&WordMasks::stop>(m, lead, end);
        if (firstBit<&WordMasks::quote>(m, lead, stop) < stop) inString = !inString;
        if (stop == end) break;
        if (s[stop] == '/') return LineClass::comment;
        seg = stop + 2;
    }
    if (blank) return LineClass::blank;
    if (inBlock || !code) return LineClass::comment;
    return LineClass::effective;
}

// A line of fewer than 64 bytes (its LF not counted): its bits of each mask
// moved down into one word, bit 0 at the line's first byte, so that every
// step of the segment scan is done on registers.
struct ShortLine {
    const WordMasks* first;  // the word holding the line's first byte, and the next one
    unsigned offset;         // of the line's first byte in it
    std::uint64_t keep;      // the line's bits

    template <std::uint64_t WordMasks::*F>
    KWELT_ALWAYS_INLINE std::uint64_t get() const {
        // Two shifts for the high word, since a shift by 64 is undefined.
        return ((first[0].*F >> offset) | ((first[1].*F << 1) << (63 - offset))) & keep;
    }
};

// Bits of x at and above k (k <= 64).
KWELT_ALWAYS_INLINE std::uint64_t bitsFrom(std::uint64_t x, unsigned k) {
    return x & ~((std::uint64_t{2} << (k - 1)) - 1);
}

// settleLine for a line of fewer than 64 bytes (k >= 1 above holds: every
// segment after the first starts behind a two-byte mark).
KWELT_ALWAYS_INLINE LineClass settleShortLine(const unsigned char* line, const ShortLine& bits,
                                              bool& inBlock, bool& inString) {
    const std::uint64_t visible = bits.get<&WordMasks::visible>();
    if (visible == 0) return LineClass::blank;
    std::uint64_t rest = visible;  // the visible bytes of the segment
    bool code = false;
    while (rest != 0) {
        const unsigned lead = static_cast<unsigned>(__builtin_ctzll(rest));
        const unsigned char c = line[lead];
        const unsigned char next = line[lead + 1];
        if (c == '/' && next == '*') {
            inBlock = true;
            rest = bitsFrom(visible, lead + 2);
            continue;
        }
        if (inBlock) {
            const std::uint64_t close = bits.get<&WordMasks::close>() >> lead << lead;
            if (close == 0) break;
            inBlock = false;
            rest = bitsFrom(visible, static_cast<unsigned>(__builtin_ctzll(close)) + 2);
            continue;
        }
        if (c == '#' && !inString && !code) return LineClass::macro;
        if (c == '*' && next == '/') {
            rest = bitsFrom(visible, lead + 2);
            continue;
        }
        if (c == '/' && next == '/') return LineClass::comment;
        code = true;
        const std::uint64_t stop = bits.get<&WordMasks::stop>() >> lead << lead;
        const std::uint64_t quote = bits.get<&WordMasks::quote>() >> lead << lead;
        // The segment's first quote counts when it comes before its first stop.
        if (quote != 0 && (stop == 0 || (quote & ((stop & (~stop + 1)) - 1)) != 0))
            inString = !inString;
        if (stop == 0) break;
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(stop));
        if (line[at] == '/') return LineClass::comment;
        rest = bitsFrom(visible, at + 2);
    }
    if (inBlock || !code) return LineClass::comment;
    return LineClass::effective;
}

// Either of the two, by the line's length.
KWELT_ALWAYS_INLINE LineClass settleAnyLine(const unsigned char* s, const WordMasks* m,
                                            std::size_t start, std::size_t end, bool& inBlock,
                                            bool& inString) {
    if (end - start < 64) {
        const ShortLine bits{m + (start >> 6), static_cast<unsigned>(start & 63),
                             (std::uint64_t{1} << (end - start)) - 1};
        return settleShortLine(s + start, bits, inBlock, inString);
    }
    return settleLine(s, m, start, end, inBlock, inString);
}

// The classifier's state, as the stretch functions see it.
struct LineState {
    LineCounts& counts;
    bool& inBlock;
    bool& inString;
    LineObserver* observer;
    bool nulMet;  // set by a stretch cut in front of a NUL's line
};

KWELT_ALWAYS_INLINE void addByClass(LineCounts& counts, const std::int64_t (&byClass)[4]) {
    counts.effectiveLines += byClass[static_cast<int>(LineClass::effective)];
    counts.commentLines += byClass[static_cast<int>(LineClass::comment)];
    counts.macroLines += byClass[static_cast<int>(LineClass::macro)];
    counts.blankLines += byClass[static_cast<int>(LineClass::blank)];
}

// Settles the leading lines of s[0, n) (n > 0, s[n - 1] is a LF, no NUL) and
// returns how many bytes they take: all of them, or up to the first line of a
// read's length or longer.
template <class Classes>
KWELT_ALWAYS_INLINE std::size_t settleStretch(const unsigned char* s, std::size_t n,
                                              StretchMasks& scratch, LineState& state,
                                              bool observed) {
    const Built built = buildMasks<Classes>(s, n, scratch);
    const std::size_t size = built.size;
    state.nulMet = built.nulMet;
    if (size == 0) return 0;
    const WordMasks* m = scratch.words;
    bool inBlock = state.inBlock;
    bool inString = state.inString;
    std::int64_t byClass[4] = {};
    if (observed) {
        for (std::size_t start = 0; start < size;) {
            const std::size_t end = firstBit<&WordMasks::lf>(m, start, size);
            const WordMasks& word = m[end >> 6];
            LineClass cls;
            if ((word.markedLf >> (end & 63) & 1) != 0) {
                cls = settleAnyLine(s, m, start, end, inBlock, inString);
            } else if ((word.nonblankLf >> (end & 63) & 1) == 0) {
                cls = LineClass::blank;
            } else {
                cls = inBlock ? LineClass::comment : LineClass::effective;
            }
            ++byClass[static_cast<int>(cls)];
            state.observer->line(
                cls, std::string_view(reinterpret_cast<const char*>(s) + start, end - start));
            start = end + 1;
        }
    } else {
        // The lines without a mark between two marked ones are comment lines
        // when a comment is open over them; the rest of them with a visible
        // byte are code.
        // The runs are measured only where a comment is open over them, which
        // only a marked line can change: most marked lines cost no count.
        const std::uint16_t* ends = scratch.markedEnds;
        std::int64_t inComment = 0;
        std::int64_t runFrom = 0;  // with a comment open: lines with a visible byte before the run
        for (std::size_t i = 0; i < built.marked; ++i) {
            const std::size_t end = ends[i];
            // No line feed lies between a marked line's start and its own.
            if (inBlock) inComment += nonblankBefore(m, end) - runFrom;
            const std::size_t start = lineStartOf(m, end);
            ++byClass[static_cast<int>(settleAnyLine(s, m, start, end, inBlock, inString))];
            if (inBlock) runFrom = nonblankBefore(m, end) + 1;  // it holds a visible byte
        }
        inComment += inBlock ? built.nonblank - runFrom : 0;
        const auto marked = static_cast<std::int64_t>(built.marked);
        byClass[static_cast<int>(LineClass::comment)] += inComment;
        byClass[static_cast<int>(LineClass::effective)] += built.nonblank - marked - inComment;
        byClass[static_cast<int>(LineClass::blank)] += built.lines - built.nonblank;
    }
    state.counts.totalLines += built.lines;
    addByClass(state.counts, byClass);
    state.inBlock = inBlock;
    state.inString = inString;
    return size;
}

using StretchFn = std::size_t (*)(const unsigned char*, std::size_t, StretchMasks&, LineState&);

// One function per instruction set, with and without an observer, everything
// it calls compiled into it.
#define KWELT_STRETCH_FUNCTIONS(name, Classes, ...)                                       \
    __VA_ARGS__ KWELT_FLATTEN std::size_t name(const unsigned char* s, std::size_t n,     \
                                               StretchMasks& scratch, LineState& state) { \
        return settleStretch<Classes>(s, n, scratch, state, false);                       \
    }                                                                                     \
    __VA_ARGS__ KWELT_FLATTEN std::size_t name##Observed(                                 \
        const unsigned char* s, std::size_t n, StretchMasks& scratch, LineState& state) { \
        return settleStretch<Classes>(s, n, scratch, state, true);                        \
    }

KWELT_STRETCH_FUNCTIONS(plainStretch, PlainClasses)
#if defined(KWELT_SSE2)
KWELT_STRETCH_FUNCTIONS(sse2Stretch, Sse2Classes)
#endif
#if defined(KWELT_WIDE)
KWELT_STRETCH_FUNCTIONS(avx2Stretch, Avx2Classes, __attribute__((target(KWELT_AVX2_TARGET))))
KWELT_STRETCH_FUNCTIONS(avx512Stretch, Avx512Classes, __attribute__((target(KWELT_AVX512_TARGET))))
#endif

bool processorRuns(ClassifierPath path) {
    switch (path) {
        case ClassifierPath::plain: return true;
#if defined(KWELT_SSE2)
        case ClassifierPath::sse2: return true;
#endif
#if defined(KWELT_WIDE)
        // The processor's own report, which also says whether the system saves
        // the wider registers.
        case ClassifierPath::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                   __builtin_cpu_supports("bmi");
        case ClassifierPath::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                   __builtin_cpu_supports("bmi");
#endif
        default: return false;
    }
}

ClassifierPath fastestPath() {
    ClassifierPath best = ClassifierPath::plain;
    for (ClassifierPath path : kClassifierPaths)
        if (processorRuns(path)) best = path;
    return best;
}

std::atomic<ClassifierPath>& activePath() {
    static std::atomic<ClassifierPath> path{fastestPath()};
    return path;
}

StretchFn stretchFunction(ClassifierPath path, bool observed) {
    switch (path) {
#if defined(KWELT_SSE2)
        case ClassifierPath::sse2: return observed ? sse2StretchObserved : sse2Stretch;
#endif
#if defined(KWELT_WIDE)
        case ClassifierPath::avx2: return observed ? avx2StretchObserved : avx2Stretch;
        case ClassifierPath::avx512: return observed ? avx512StretchObserved : avx512Stretch;
#endif
        default: return observed ? plainStretchObserved : plainStretch;
    }
}

}  // namespace

const char* classifierPathName(ClassifierPath path) {
    switch (path) {
        case ClassifierPath::plain: return "plain";
        case ClassifierPath::sse2: return "SSE2";
        case ClassifierPath::avx2: return "AVX2";
        case ClassifierPath::avx512: return "AVX-512BW";
    }
    return "?";
}

bool classifierPathBuilt(ClassifierPath path) {
    switch (path) {
        case ClassifierPath::plain: return true;
#if defined(KWELT_SSE2)
        case ClassifierPath::sse2: return true;
#endif
#if defined(KWELT_WIDE)
        case ClassifierPath::avx2:
        case ClassifierPath::avx512: return true;
#endif
        default: return false;
    }
}

bool classifierPathAvailable(ClassifierPath path) {
    return classifierPathBuilt(path) && processorRuns(path);
}

ClassifierPath classifierPath() { return activePath().load(std::memory_order_relaxed); }

bool setClassifierPath(ClassifierPath path) {
    if (!classifierPathAvailable(path)) return false;
    activePath().store(path, std::memory_order_relaxed);
    return true;
}

LineClassifier::LineClassifier() = default;
LineClassifier::~LineClassifier() = default;

void LineClassifier::reset() { reset(CarriedState{}); }

void LineClassifier::reset(CarriedState state) {
    counts_ = LineCounts{};
    inBlockComment_ = state.inBlockComment;
    inString_ = state.inString;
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
    feedLines(p, static_cast<std::size_t>(end - p));
}

// Whole reads of a block (the carry already settled); an unfinished last read
// goes to the carry.
void LineClassifier::feedLines(const char* text, std::size_t size) {
    const char* p = text;
    const char* const end = text + size;
    // Stretches look for NULs themselves; once one is met, the next NUL is
    // kept track of (`nul`, or `end` when there is none), stretches end in
    // front of its line, and that line takes the reads.
    const char* nul = end;
    bool nulKnown = false;
    const StretchFn stretch = stretchFunction(classifierPath(), observer_ != nullptr);
    LineState state{counts_, inBlockComment_, inString_, observer_, false};
    auto nextNul = [end](const char* from) {
        const void* at = std::memchr(from, '\0', static_cast<std::size_t>(end - from));
        return at != nullptr ? static_cast<const char*>(at) : end;
    };
    while (p < end) {
        // Complete lines take the bitmap path a stretch at a time; whatever
        // is left (a NUL's read, a read cut where no line feed is, the
        // unfinished tail of the block) goes read by read.
        // A NUL close ahead leaves too few lines to be worth a stretch.
        std::size_t window = static_cast<std::size_t>(nul - p);
        if (window > kStretch) window = kStretch;
        if (nulKnown && window < 256) window = 0;
        if (const char* lastLf = window > 0 ? lastByte(p, '\n', window) : nullptr) {
            if (!masks_) masks_.reset(new StretchMasks);
            const std::size_t done =
                stretch(reinterpret_cast<const unsigned char*>(p),
                        static_cast<std::size_t>(lastLf + 1 - p), *masks_, state);
            p += done;
            if (state.nulMet) {
                nul = nextNul(p);
                nulKnown = true;
            }
            if (done > 0) continue;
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
        const auto readSize = static_cast<std::size_t>(readEnd - p);
        const char* readNul =
            nulKnown ? nul : static_cast<const char*>(std::memchr(p, '\0', readSize));
        const std::size_t contentLen = contentLength(p, readSize, readNul);
        if (nulKnown && nul < readEnd) nul = nextNul(readEnd);
        const LineClass cls =
            classifyContent(reinterpret_cast<const unsigned char*>(p), contentLen);
        if (observer_ != nullptr) tell(cls, reinterpret_cast<const unsigned char*>(p), contentLen);
        p = readEnd;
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
