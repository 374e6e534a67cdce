/*
 * Feeds each row of a table to SplitMaskList and compares the whole vector it returns, so the
 * order, the number and the empty items of the result all count. The rows pair a text with its
 * expected masks, and the row's name becomes the test's name. Adding a rule for separators, quotes
 * or blanks means adding a row, not a test body.
 */
#include "analysis/mask_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwelt {
namespace {

struct SplitCase {
    const char* name;
    // A std::string and not a C string, because one row holds a NUL inside its eight bytes, which
    // a bare literal would cut short.
    std::string text;
    // Empty strings are real items here: "*.c;;*.h" must give three masks with "" in the middle.
    std::vector<std::string> masks;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitMaskListTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitMaskListTest, GivesTheMasksInOrder) {
    EXPECT_EQ(SplitMaskList(GetParam().text), GetParam().masks);
}

const SplitCase kCases[] = {
    // The window's own filter entries.
    {"ThreeMasks", "*.c;*.cpp;*.h", {"*.c", "*.cpp", "*.h"}},
    {"AllFiles", "*.*", {"*.*"}},
    // Blanks after a separator are skipped.
    {"BlankAfterSemicolon", "*.c; *.h", {"*.c", "*.h"}},
    {"DoubledSemicolonKeepsEmptyItem", "*.c;;*.h", {"*.c", "", "*.h"}},
    {"TrailingSemicolonAddsEmptyItem", "*.c;", {"*.c", ""}},
    {"TrailingSemicolonAndBlankAddsNothing", "*.c; ", {"*.c"}},
    {"EmptyText", "", {}},
    {"OnlyBlanks", " \t\r\n", {}},
    {"LoneSemicolon", ";", {"", ""}},
    {"LeadingSemicolon", ";*.c", {"", "*.c"}},
    {"LeadingBlanksSkipped", "  *.c", {"*.c"}},
    // A blank or control character ends a mask just as ";" does.
    {"BlankSeparatesMasks", "*.c *.h", {"*.c", "*.h"}},
    {"TabSeparatesMasks", "*.c\t*.h", {"*.c", "*.h"}},
    {"ControlCharacterSeparatesMasks", "*.c\x01*.h", {"*.c", "*.h"}},
    {"BlankBeforeSemicolon", "*.c ;*.h", {"*.c", "*.h"}},
    // Quoted items keep blanks and semicolons; doubled quotes stand for one.
    {"QuotedItemKeepsBlankAndSemicolon", "\"my file;1.c\";*.h", {"my file;1.c", "*.h"}},
    {"DoubledQuoteInsideQuotes", "\"say \"\"hi\"\".c\"", {"say \"hi\".c"}},
    {"EmptyQuotedItem", "\"\";*.c", {"", "*.c"}},
    {"UnclosedQuoteRunsToEnd", "\"a b;c", {"a b;c"}},
    {"TextAfterClosingQuoteIsNextItem", "\"a\"b", {"a", "b"}},
    {"QuoteInsideUnquotedItemIsPlain", "a\"b;c", {"a\"b", "c"}},
    // Multi-byte characters pass through whole.
    {"JapaneseMask", "*.ソース;データ?.h", {"*.ソース", "データ?.h"}},
    {"NulEndsTheText", std::string("*.c\0;*.h", 8), {"*.c"}},
};

// Must stay below kCases: objects at namespace scope are initialised in order within a file, and
// ValuesIn copies the rows.
INSTANTIATE_TEST_SUITE_P(Table, SplitMaskListTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace kwelt
