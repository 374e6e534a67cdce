// The history's own rules: the dates --since and --until take, and the cache
// file, which is read only when it is whole.
#include <gtest/gtest.h>

#include <cstdlib>

#include "analysis/history.h"
#include "analysis/history_cache.h"

namespace {

using namespace kwelt;

// Checks two separate parts of the history code. Date texts are compared with fixed epoch seconds,
// with TZ set to UTC first, since the parser reads local time. A hand-built cache then goes
// through serialize and parse: one test expects its contents back, the other expects parse to
// return false for damaged copies of the same bytes. sampleCache feeds both cache tests, so a
// change to it has to keep to what they check by position.
TEST(HistoryDate, TakesThreeFormsAndNothingElse) {
    ::setenv("TZ", "UTC", 1);
    struct Case {
        const char* text;
        bool endOfDay;
        std::optional<std::int64_t> seconds;
    };
    // 1710460800 is midnight UTC of 2024-03-15. endOfDay fills in just the fields the text leaves
    // out: a bare date gains 86399 seconds, a time without seconds gains 59, and a full time gains
    // nothing.
    const Case cases[] = {
        {"2024-03-15", false, 1710460800},
        {"2024-03-15", true, 1710460800 + 86399},
        {"2024-03-15 12:34", false, 1710460800 + 12 * 3600 + 34 * 60},
        {"2024-03-15 12:34", true, 1710460800 + 12 * 3600 + 34 * 60 + 59},
        {"2024-03-15 12:34:56", true, 1710460800 + 12 * 3600 + 34 * 60 + 56},
        {"2024-02-29", false, 1709164800},
        {"2023-02-29", false, std::nullopt},
        {"2024-13-01", false, std::nullopt},
        {"2024-3-15", false, std::nullopt},
        {"2024-03-15T12:34", false, std::nullopt},
        {"+024-03-15", false, std::nullopt},
        {"2024-03- 5", false, std::nullopt},
        {"2024-03-15 24:00", false, std::nullopt},
        {"", false, std::nullopt},
        {"1969-12-31", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHistoryDate(c.text, c.endOfDay), c.seconds) << c.text;
}

HistoryCache sampleCache() {
    HistoryCache cache;
    const std::string a(20, 'a'), b(20, 'b'), c(20, 'c');
    cache.blobs[a] = LineCounts{5, 2, 1, 1, 1};
    DiffCounts d;
    d.added = LineCounts{1, 1, 0, 0, 0};
    d.same = LineCounts{4, 1, 1, 1, 1};
    cache.pairs[a + b] = d;
    // An empty id marks the missing side: gone.h has no new id and new.h no old one. The round
    // trip must keep these empty.
    cache.commits[c] = {{"src/a.c", a, b}, {"gone.h", c, {}}, {"new.h", {}, a}};
    cache.renames[std::string(16, 'k')] = {{{0, 1}}, true};
    return cache;
}

TEST(HistoryCacheFile, ReadsBackWhatItWrote) {
    const HistoryCache cache = sampleCache();
    HistoryCache read;
    ASSERT_TRUE(read.parse(cache.serialize()));
    EXPECT_EQ(read.blobs, cache.blobs);
    EXPECT_EQ(read.pairs, cache.pairs);
    ASSERT_EQ(read.commits.size(), 1u);
    const auto& changes = read.commits.begin()->second;
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[1].path, "gone.h");
    EXPECT_TRUE(changes[1].newId.empty());
    EXPECT_TRUE(changes[2].oldId.empty());
    EXPECT_TRUE(read.renames.begin()->second.limited);
}

// Every shortened, lengthened or altered file is refused as a whole.
TEST(HistoryCacheFile, ADamagedFileIsRefusedWhole) {
    const std::string bytes = sampleCache().serialize();
    HistoryCache read;
    // n stays below the full size, so the whole file is not among the cuts; n = 0 tries an empty
    // one.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(read.parse(bytes.substr(0, n))) << "cut at " << n;
    EXPECT_FALSE(read.parse(bytes + "x"));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string flipped = bytes;
        // Flipping one bit makes the byte differ whatever its value was.
        flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
        EXPECT_FALSE(read.parse(flipped)) << "byte " << i;
        // A failed parse must leave no blobs behind, even if the damage comes after them.
        EXPECT_TRUE(read.blobs.empty());
    }
}

}  // namespace
