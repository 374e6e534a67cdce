// kwelt-count --explain: each line with its number, class and escaped text,
// from the same reading as a count.
#include <gtest/gtest.h>

#include <string>

#include "analysis/explain.h"
#include "analysis/text_escape.h"
#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

TEST(ExplainLine, ControlBytesAreEscapedAndTheRestKept) {
    const struct {
        std::string content, shown;
    } cases[] = {
        {"int x; // 日本語", "int x; // 日本語"},
        {"\tint x;", "\\tint x;"},
        {"a\fb\vc", "a\\fb\\vc"},
        {"esc\x1B[0m del\x7F", "esc\\x1B[0m del\\x7F"},
        {"printf(\"\\n\");", "printf(\"\\\\n\");"},  // a backslash is doubled, so \t above is a tab
        {"bad \xFF\xC3 bytes", "bad \\xFF\\xC3 bytes"},
        {"\xEF\xBB\xBF#include", "\xEF\xBB\xBF#include"},  // a byte order mark is a character
    };
    for (const auto& c : cases) EXPECT_EQ(kwelt::escapeText(c.content), c.shown) << c.shown;
}

TEST(ExplainFile, EveryLineAsTheCounterSeesIt) {
    TempTree dir;
    // CRs are dropped, a 1100-byte line is read as two lines, 0x1A ends the file.
    const std::string longLine(1100, 'x');
    const std::string path = writeAll(dir / "a.c",
                                      "/* head\r\n * more */\r\n#define A 1\n\n"
                                      "int a; // note\n\t\n" +
                                          longLine + "\n\"s\";\n\x1A ignored\n");
    kwelt::platform::OutputFile out;
    ASSERT_TRUE(out.open(dir / "explained"));
    kwelt::CVornAnalyze analyzer;
    bool written = false;
    EXPECT_EQ(kwelt::explainFile(analyzer, path, out, written), kwelt::platform::OpenStatus::ok);
    EXPECT_TRUE(written);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readAll(dir / "explained"),
              path +
                  "\n"
                  "     1  comment    /* head\n"
                  "     2  comment     * more */\n"
                  "     3  macro      #define A 1\n"
                  "     4  blank\n"
                  "     5  comment    int a; // note\n"
                  "     6  blank      \\t\n"
                  "     7  effective  " +
                  std::string(1022, 'x') +
                  "\n"
                  "     8  effective  " +
                  std::string(78, 'x') +
                  "\n"
                  "     9  effective  \"s\";\n"
                  "  9 lines: 3 effective, 3 comment, 1 macro, 2 blank\n");

    // The analyzer counts as before once the explanation is done.
    analyzer.SetFileName(path.c_str());
    EXPECT_EQ(analyzer.Analyze().totalLines, 9);
}

TEST(ExplainFile, AFileThatCannotBeReadSaysWhy) {
    TempTree dir;
    kwelt::platform::OutputFile out;
    ASSERT_TRUE(out.open(dir / "explained"));
    kwelt::CVornAnalyze analyzer;
    bool written = false;
    EXPECT_EQ(kwelt::explainFile(analyzer, dir / "gone.c", out, written),
              kwelt::platform::OpenStatus::notFound);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readAll(dir / "explained"),
              dir / "gone.c\n" +
                  "  (no such file)\n"
                  "  0 lines: 0 effective, 0 comment, 0 macro, 0 blank\n");
}

}  // namespace
