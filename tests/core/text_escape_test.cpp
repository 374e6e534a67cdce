// The one escaping rule for text shown on a terminal: messages, the table
// format, --explain.
#include "analysis/text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeText, ControlBytesAndBrokenUtf8BecomeReadableEscapes) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"src/日本語.c", "src/日本語.c"},
        {"", ""},
        // A name that forges a message line and sets the terminal's title.
        {"a\nkwelt-count: fake\x1B]0;owned\x07.c", "a\\nkwelt-count: fake\\x1B]0;owned\\x07.c"},
        {"tab\there\r", "tab\\there\\r"},
        {"back\\slash", "back\\\\slash"},  // doubled, so "\n" in a name stays unambiguous
        {"del\x7F nul", "del\\x7F nul"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"latin1 \xE9t\xE9.c", "latin1 \\xE9t\\xE9.c"},
        {"cut \xE6\x97", "cut \\xE6\\x97"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"C1 CSI \xC2\x9B"
         "31m",
         "C1 CSI \\xC2\\x9B31m"},
        {"no-break\xC2\xA0space", "no-break\xC2\xA0space"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kwelt::escapeText(c.text), c.shown) << c.shown;
        EXPECT_EQ(kwelt::needsEscape(c.text), c.text != c.shown) << c.shown;
    }
}

}  // namespace
