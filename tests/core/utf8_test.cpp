// What one character is: the lenient reading the directory search's "?"
// steps by, and the strict one that output promising valid UTF-8 relies on.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace kwelt::platform {
namespace {

struct CharacterCase {
    const char* name;
    std::string bytes;       // the character is read at offset 0
    std::size_t lenient;     // utf8CharacterLength
    std::size_t strict;      // utf8DecodeStrict, 0 for "not valid"
    char32_t codePoint = 0;  // when strict is not 0
};

class CharacterTest : public testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterTest, LenientAndStrictLengths) {
    const CharacterCase& c = GetParam();
    EXPECT_EQ(utf8CharacterLength(c.bytes, 0), c.lenient);
    char32_t cp = 0xFFFFFFFF;
    EXPECT_EQ(utf8DecodeStrict(c.bytes, 0, cp), c.strict);
    if (c.strict != 0) {
        EXPECT_EQ(cp, c.codePoint);
    }
}

const CharacterCase kCharacters[] = {
    {"Ascii", "a.c", 1, 1, U'a'},
    {"TwoBytes", "\xc3\xa9x", 2, 2, U'é'},
    {"ThreeBytes", "日本", 3, 3, U'日'},
    {"FourBytes", "\xf0\x9f\x98\x80", 4, 4, U'\U0001F600'},
    {"LastCodePoint", "\xf4\x8f\xbf\xbf", 4, 4, U'\U0010FFFF'},
    // Malformed, yet a lead byte with its continuation bytes is one
    // character to "?": names hold whatever bytes the file system has.
    {"OverlongThreeBytes", "\xe0\x80\x80", 3, 0},
    {"Surrogate", "\xed\xa0\x80", 3, 0},
    {"AboveTheLastCodePoint", "\xf4\x90\x80\x80", 4, 0},
    // Anything else stands alone.
    {"LeadWithoutContinuation", "\xc3(", 1, 0},
    {"CutSequence", "\xe6\x97", 1, 0},
    {"CutBeforeItsLastByte", "\xe6\x97.", 1, 0},
    {"StrayContinuation", "\x80\x80", 1, 0},
    {"OverlongTwoByteLead", "\xc0\xaf", 1, 0},
    {"NeverALead", "\xff\xbf", 1, 0},
    {"LeadAboveF4", "\xf5\x80\x80\x80", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, CharacterTest, testing::ValuesIn(kCharacters),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CharacterTest, ReadAtAnOffsetSeesOnlyWhatFollows) {
    const std::string s = "a\xe6\x97\xa5";
    EXPECT_EQ(utf8CharacterLength(s, 1), 3u);
    EXPECT_EQ(utf8CharacterLength(s.substr(0, 3), 1), 1u);  // cut by the end of the text
}

}  // namespace
}  // namespace kwelt::platform
