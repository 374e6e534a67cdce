// The rules that read texts character by character, in code page 932:
// Shift-JIS characters whose second byte is "\" (0x5C) or an ASCII letter
// must never be split, folded or taken for a separator. Run under
// tools/wine-run.sh, which gives the process code page 932.
#include <gtest/gtest.h>

#include <windows.h>

#include "analysis/csv.h"
#include "analysis/display_text.h"
#include "analysis/encoding.h"
#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "analysis/text_escape.h"
#include "platform/code_page.h"
#include "platform/directory_search.h"
#include "platform/paths.h"
#include "windows/windows_files.h"

namespace kwelt {
namespace {

using test::ansi;

TEST(CodePage932, TestsRunInCodePage932) { ASSERT_EQ(::GetACP(), 932u); }

TEST(CodePage932, FixtureNamesHaveABackslashOrLetterAsSecondByte) {
    EXPECT_EQ(ansi("表"), "\x95\x5C");
    EXPECT_EQ(ansi("ソ"), "\x83\x5C");
    EXPECT_EQ(ansi("予"), "\x97\x5C");
    EXPECT_EQ(ansi("ア"), "\x83\x41");  // "A" as second byte
    EXPECT_EQ(ansi("ヂ"), "\x83\x61");  // "a" as second byte
}

TEST(CodePage932, CharacterLengthStepsOverDoubleByteCharacters) {
    const std::string name = ansi("表.c");
    EXPECT_EQ(platform::characterLength(name, 0), 2u);
    EXPECT_EQ(platform::characterLength(name, 2), 1u);
    EXPECT_EQ(platform::characterLength(ansi("ｱ"), 0), 1u);  // half-width katakana: one byte
    EXPECT_EQ(platform::characterLength("\x95", 0), 1u);     // a lead byte that lost its second
}

struct MatchCase {
    const char* name;
    const char* pattern;  // UTF-8 here, code page 932 in the test
    const char* entry;
    bool matches;
};

const MatchCase kMatchCases[] = {
    {"LiteralDoubleByteName", "表.c", "表.c", true},
    {"SecondByteIsNotFoldedLikeALetter", "ア*.c", "ヂ.c", false},
    {"PrefixStillMatches", "ア*.c", "ア表.c", true},
    {"LetterDoesNotMatchASecondByte", "*A.c", "ア.c", false},
    {"LetterStillMatchesALetter", "*a.c", "xA.c", true},
    {"QuestionMarkTakesAWholeCharacter", "?.c", "表.c", true},
    {"TwoQuestionMarksAreNotOneCharacter", "??.c", "表.c", false},
    {"QuestionMarkTakesHalfWidthKatakana", "?.c", "ｱ.c", true},
    {"StarStepsOverSecondBytes", "*表*", "予表ソ.c", true},
    {"StarDotStarTakesNamesWithoutADot", "*.*", "noext", true},
    {"AsciiLettersFoldBesideJapanese", "ソ*.C", "ソ表.c", true},
    {"SecondByteBackslashIsNoSeparator", "*\\*", "表.c", false},
};

class CodePage932Match : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CodePage932Match, MatchesCharacterByCharacter) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(platform::matchesNamePattern(ansi(c.pattern), ansi(c.entry)), c.matches)
        << c.pattern << " against " << c.entry;
}

INSTANTIATE_TEST_SUITE_P(Names, CodePage932Match, ::testing::ValuesIn(kMatchCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CodePage932, PathsJoinWithBackslashAndSecondBytesAreNoSeparators) {
    EXPECT_EQ(platform::joinPath("C:\\src", ansi("表.c")), "C:\\src\\" + ansi("表.c"));
    EXPECT_EQ(platform::joinPath("C:\\", "main.c"), "C:\\\\main.c");  // below a drive root
    EXPECT_FALSE(platform::holdsSeparator(ansi("表ソ予.c")));
    EXPECT_TRUE(platform::holdsSeparator(ansi("表\\x.c")));
    EXPECT_TRUE(platform::holdsSeparator("a/b"));
}

// ---- outputs --------------------------------------------------------------------

RunResult sampleRun() {
    RunResult r;
    r.paths = {"C:\\src\\" + ansi("表\\ソ.c"), "C:\\src\\my lib\\a.c"};
    r.counts = {LineCounts{3, 1, 1, 0, 1}, LineCounts{2, 2, 0, 0, 0}};
    r.statuses.assign(2, platform::OpenStatus::ok);
    for (const LineCounts& c : r.counts) r.sums += c;
    return r;
}

// The CSV as the Linux build writes it for the same names in UTF-8.
const std::string kCsvUtf8 =
    "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
    "1,C:\\src\\表\\ソ.c,3,1,1,0,1\n"
    "2,\"C:\\src\\my lib\\a.c\",2,2,0,0,0\n"
    ",合計,5,3,1,0,1\n";

TEST(CodePage932Output, FixedTextsAreInTheSystemsEncoding) {
    EXPECT_EQ(columnHeader(Column::fileName), ansi("ファイル名"));
    EXPECT_EQ(totalsLabel(), ansi("合計"));
    EXPECT_EQ(systemTextEncoding(), TextEncoding::cp932);
    EXPECT_EQ(OutputOptions{}.encoding, TextEncoding::cp932);
}

TEST(CodePage932Output, CsvHoldsOneEncoding) {
    const RunResult run = sampleRun();
    test::TempFolder t;
    std::string error;
    ASSERT_TRUE(saveOutput(t / "a.csv", *findOutputFormat("csv"), ResultTable(run), {}, &error))
        << error;
    EXPECT_EQ(test::readFile(t / "a.csv"), ansi(kCsvUtf8));
}

TEST(CodePage932Output, CsvInUtf8IsConverted) {
    const RunResult run = sampleRun();
    test::TempFolder t;
    const OutputFormat& csv = *findOutputFormat("csv");
    std::string error;
    ASSERT_TRUE(saveOutput(t / "a.csv", csv, ResultTable(run),
                           OutputOptions{TextEncoding::utf8, {}, 0}, &error))
        << error;
    EXPECT_EQ(test::readFile(t / "a.csv"), kCsvUtf8);
    ASSERT_TRUE(saveOutput(t / "b.csv", csv, ResultTable(run),
                           OutputOptions{TextEncoding::utf8Bom, {}, 0}, &error))
        << error;
    EXPECT_EQ(test::readFile(t / "b.csv"), "\xEF\xBB\xBF" + kCsvUtf8);
    ASSERT_TRUE(saveOutput(t / "c.csv", csv, ResultTable(run),
                           OutputOptions{TextEncoding::cp932, {}, 0}, &error))
        << error;
    EXPECT_EQ(test::readFile(t / "c.csv"), ansi(kCsvUtf8));
}

TEST(CodePage932Output, JsonIsUtf8) {
    // Converted first, so 0x5C as a second byte is never escaped as a backslash.
    EXPECT_EQ(jsonString(ansi("表\\ソ.c")), "\"表\\\\ソ.c\"");
    // A lead byte without its second byte is no character.
    EXPECT_EQ(jsonString("a\x95"), "\"a\xEF\xBF\xBD\"");
}

// Messages, the table and --explain escape what the console would act on or
// cannot show: control bytes and what is no CP932 character. A Japanese name
// is CP932 and shown as it is.
TEST(CodePage932Output, EscapingKeepsCp932Characters) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {ansi("表示.c"), ansi("表示.c")},                // "\" as a second byte stays
        {ansi("ソース\\ア.c"), ansi("ソース\\\\ア.c")},  // a real backslash doubled
        {ansi("ｱｲ.c"), ansi("ｱｲ.c")},                    // half-width katakana
        {ansi("合計"), ansi("合計")},
        {"x\x1B]0;T\x07", "x\\x1B]0;T\\x07"},
        {"\x80.c", "\\x80.c"},  // no character
        {"\xA0\xFD\xFF", "\\xA0\\xFD\\xFF"},
        {"a\x95", "a\\x95"},         // a lead byte that lost its second byte
        {"\x81\x7F", "\\x81\\x7F"},  // a lead byte and a second byte that make no character
    };
    for (const auto& c : cases) EXPECT_EQ(escapeText(c.text), c.shown) << c.shown;
}

TEST(CodePage932Output, MessagesAndTableShowJapaneseNames) {
    test::TempFolder t;
    test::writeFile(t / ansi("表示.c"), "int a;\n");
    const test::Outcome missing = test::runCount({ansi("無い表.c")}, t.path());
    EXPECT_EQ(missing.status, 3u);
    EXPECT_EQ(missing.err, ansi("kwelt-count: 無い表.c: no such file\r\n"));
    const test::Outcome table = test::runCount({"-f", "table", ansi("表示.c")}, t.path());
    EXPECT_EQ(table.status, 0u) << table.err;
    EXPECT_NE(table.out.find(ansi("ファイル名")), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(ansi("表示.c")), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(ansi("合計")), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("\\x"), std::string::npos) << table.out;
}

TEST(CodePage932Output, TableWidthCountsCharacters) {
    EXPECT_EQ(displayWidth(ansi("表ソ.c")), 6u);
    EXPECT_EQ(displayWidth(ansi("ｱ.c")), 3u);
}

}  // namespace
}  // namespace kwelt
