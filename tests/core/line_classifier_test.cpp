// The line rules, case by case, and the reading rules around them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "count/line_classifier.h"
#include "support/classifier_paths.h"

using kwelt::LineCounts;

namespace {

// Feeds small byte strings to the line classifier and compares the five counts with figures worked
// out by hand. One table of cases serves both parameterized suites: the first varies how the input
// is cut into blocks and what an observer is told, the second repeats the cases on each classifier
// path. Reused classifiers follow one order: reset, an observer if wanted, feed or feedConst any
// number of times, then finish for the counts. Comment, string and read state carries over between
// feeds, which is why the cuts must not show. The single tests at the end cover file changes,
// failed reads, Ctrl-Z, very long lines and observer content.
struct Case {
    const char* name;
    std::string bytes;
    LineCounts expected;  // total, effective, comment, macro, blank
};

// Takes the literal's length from the compiler, so a NUL inside it is kept; building the string
// from a plain pointer would stop at the first one.
std::string operator""_b(const char* s, std::size_t n) { return std::string(s, n); }

LineCounts counts(std::int64_t t, std::int64_t e, std::int64_t c, std::int64_t m, std::int64_t b) {
    return LineCounts{t, e, c, m, b};
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

const std::vector<Case>& workedExamples() {
    // A read takes at most 1022 bytes, LF included. 1021 x's and an LF fit one read; with 1022 the
    // LF is left over and counts as a blank line; with 1023 the second read holds "x" and the LF
    // and is effective. The string flag lasts over lines and flips once per segment: in
    // StringFlagCarriesOverLines the first line turns it on, so "#define X 1" counts as code, and
    // the third turns it off, so "#define Y 2" is a macro, giving 3 effective and 1 macro.
    static const std::vector<Case> cases = {
        {"EmptyFileHasNoLine", "", counts(0, 0, 0, 0, 0)},
        {"SpacesAndTabsAreBlank", "int x;\n\n \t\n", counts(3, 1, 0, 0, 2)},
        {"HashMayStandBehindBlanks", "#include <stdio.h>\n  #define N 10\n", counts(2, 0, 0, 2, 0)},
        {"CodeFollowedByLineCommentIsComment", "// note\nint a; // note\n", counts(2, 0, 2, 0, 0)},
        {"BlankLineInsideBlockCommentIsBlank", "/* a\n\n   b\n*/\n", counts(4, 0, 3, 0, 1)},
        {"CodeOutsideCommentMakesBothEffective", "/* a */ int x;\nint y; /* b */\n",
         counts(2, 2, 0, 0, 0)},
        {"BlockOpenBehindCodeOpensNothing", "int y; /* open\nstill */\nz;\n",
         counts(3, 3, 0, 0, 0)},
        {"LoneBlockCloseIsComment", "*/\n", counts(1, 0, 1, 0, 0)},
        {"EmptyBlockCommentIsComment", "/**/\n", counts(1, 0, 1, 0, 0)},
        {"FirstCloseEndsComment", "/* a /* b */ c */\n", counts(1, 1, 0, 0, 0)},
        {"HashBehindClosedCommentIsMacro", "/* a */ #define X\n", counts(1, 0, 0, 1, 0)},
        {"LineEndingInsideCommentIsComment", "a */ /* b\nc\n", counts(2, 0, 2, 0, 0)},
        {"NoMacroInsideBlockComment", "/*\n#define X\n*/\n", counts(3, 0, 3, 0, 0)},
        {"RestOfMacroLineNotScanned", "#define A /* x\nint b;\n", counts(2, 1, 0, 1, 0)},
        {"StringFlagCarriesOverLines", "s = \"a\";\n#define X 1\nt = \"b\";\n#define Y 2\n",
         counts(4, 3, 0, 1, 0)},
        {"OnlyFirstQuoteOfSegmentFlips", "a = \"x\" \"y\";\n#if 1\n", counts(2, 2, 0, 0, 0)},
        {"QuotesBehindMacroHashNotScanned", "#include \"a.h\"\n#define Z 3\n",
         counts(2, 0, 0, 2, 0)},
        {"QuotesInsideBlockCommentDoNotFlip", "/* \"x\" */\n#define Q\n", counts(2, 0, 1, 1, 0)},
        {"LineCommentInsideStringStillCounts", "p = \"a//b\";\n", counts(1, 0, 1, 0, 0)},
        {"CrIsDropped", "a;\r\n\r\n", counts(2, 1, 0, 0, 1)},
        {"LoneCrJoinsLines", "a;\rb;\r", counts(1, 1, 0, 0, 0)},
        {"CtrlZEndsText", "a;\n\x1a\nb;\n", counts(1, 1, 0, 0, 0)},
        {"LineStartingWithNulIsBlank", "\0abc\n"_b, counts(1, 0, 0, 0, 1)},
        {"BytesBehindNulIgnored", "x\0// y\n"_b, counts(1, 1, 0, 0, 0)},
        {"Read1022FitsOneLine", repeat('x', 1021) + "\n", counts(1, 1, 0, 0, 0)},
        {"Line1022GivesBlankSecondLine", repeat('x', 1022) + "\n", counts(2, 1, 0, 0, 1)},
        {"SecondReadClassifiedOnItsOwn", "//" + repeat('y', 1500) + "\n", counts(2, 1, 1, 0, 0)},
        {"LastLineWithoutLfCounted", "a;\nb;", counts(2, 2, 0, 0, 0)},
        {"FormFeedIsVisible", "\f\n", counts(1, 1, 0, 0, 0)},
        {"HighBytesAreVisible", "\x81\x40\n", counts(1, 1, 0, 0, 0)},
        {"LineCommentInsideUnopenedBlock", "x; /* // */\n", counts(1, 0, 1, 0, 0)},
        {"SharedStarClosesNothing", "/*/ x\ny\n", counts(2, 0, 2, 0, 0)},
        // Beyond the worked examples: corners of the same rules.
        {"OnlyCrBytes", "\r\r\r\r", counts(0, 0, 0, 0, 0)},
        {"StartsWithCtrlZ", "\x1a int x;\n", counts(0, 0, 0, 0, 0)},
        {"Utf16TextIsMostlyBlank", "i\0n\0t\0\n\0"_b, counts(2, 1, 0, 0, 1)},
        {"Utf8BomHidesHash", "\xEF\xBB\xBF#include <a.h>\n", counts(1, 1, 0, 0, 0)},
        {"Utf8BomHidesBlockOpen", "\xEF\xBB\xBF/* x\ny\n", counts(2, 2, 0, 0, 0)},
        {"StrayCloseThenHashIsMacro", "*/ #x\n", counts(1, 0, 0, 1, 0)},
        {"HashBehindCodeIsCode", "a # b\n#c\n", counts(2, 1, 0, 1, 0)},
        {"OpenQuoteMakesHashCodeUntilClosed", "\"\n#a\n\"\n#b\n", counts(4, 3, 0, 1, 0)},
        {"BlockOpenAfterCloseWithBlanks", "*/   /* x\ny\n", counts(2, 0, 2, 0, 0)},
        {"RepeatedOpenKeepsComment", "/* /* /*\n", counts(1, 0, 1, 0, 0)},
        {"LineCommentInsideCommentDoesNothing", "/* // x */ y\n", counts(1, 1, 0, 0, 0)},
        {"QuoteAfterCloseInSameLineFlips", "/* a */ \"\n#x\n", counts(2, 2, 0, 0, 0)},
        {"LineOf1023BytesSplitsWithOneByteLeft", repeat('x', 1023) + "\n", counts(2, 2, 0, 0, 0)},
        {"CrDoesNotCountTowardsReadLimit", repeat('x', 1021) + "\r\r\n", counts(1, 1, 0, 0, 0)},
        {"NulInsideLongLineEndsOnlyThatRead", repeat('x', 10) + "\0"_b + repeat('y', 1100) + "\n",
         counts(2, 2, 0, 0, 0)},
        {"TabsOnlyAtEndOfFile", "a\n\t\t", counts(2, 1, 0, 0, 1)},
        {"HashOnlyLine", "#\n", counts(1, 0, 0, 1, 0)},
        {"LineCommentAtStart", "//\n", counts(1, 0, 1, 0, 0)},
        {"SlashStarSlashBehindCodeCloses", "x/*/ y\nz\n", counts(2, 2, 0, 0, 0)},
    };
    return cases;
}

class WorkedExamples : public ::testing::TestWithParam<Case> {};

TEST_P(WorkedExamples, CountsAsGiven) {
    const Case& c = GetParam();
    LineCounts got = kwelt::countBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(got, c.expected) << "got " << got.totalLines << "," << got.effectiveLines << ","
                               << got.commentLines << "," << got.macroLines << ","
                               << got.blankLines;
    // Each line belongs to exactly one class, so the four must add up to the total. This also
    // catches a table row whose own figures do not add up.
    EXPECT_EQ(got.totalLines,
              got.effectiveLines + got.commentLines + got.macroLines + got.blankLines);
}

// Where the blocks are cut must not matter: feed every case one byte at a
// time and in two pieces at every split point.
TEST_P(WorkedExamples, BlockBoundariesDoNotMatter) {
    const Case& c = GetParam();
    kwelt::LineClassifier classifier;
    classifier.reset();
    for (char ch : c.bytes) classifier.feedConst(&ch, 1);
    EXPECT_EQ(classifier.finish(), c.expected) << "byte by byte";

    // Short cases are cut at every position, including both ends, where one piece is empty. Cases
    // over 64 bytes are cut at every 97th byte to limit the work: 1023 bytes are cut at 0, 97 and
    // so on up to 970.
    for (std::size_t cut = 0; cut <= c.bytes.size(); cut += (c.bytes.size() > 64 ? 97 : 1)) {
        std::string a = c.bytes.substr(0, cut);
        std::string b = c.bytes.substr(cut);
        // The classifier is reused after finish, so each cut starts it afresh.
        classifier.reset();
        classifier.feed(a.data(), a.size());
        classifier.feed(b.data(), b.size());
        ASSERT_EQ(classifier.finish(), c.expected) << "cut at " << cut;
    }
}

// What an observer is told, line by line.
struct Recorder : kwelt::LineObserver {
    std::vector<std::pair<kwelt::LineClass, std::string>> lines;
    void line(kwelt::LineClass cls, std::string_view content) override {
        // Copies the content, so the record does not depend on how long the view stays valid.
        lines.emplace_back(cls, std::string(content));
    }
    // Rebuilds the counts from the recorded lines alone, so comparing them with what finish
    // returns shows a line that was counted but not reported, or reported twice.
    LineCounts tally() const {
        LineCounts c;
        for (const auto& l : lines) {
            ++c.totalLines;
            switch (l.first) {
                case kwelt::LineClass::effective: ++c.effectiveLines; break;
                case kwelt::LineClass::comment: ++c.commentLines; break;
                case kwelt::LineClass::macro: ++c.macroLines; break;
                case kwelt::LineClass::blank: ++c.blankLines; break;
            }
        }
        return c;
    }
};

// The observer sees every counted line once, with the class it was counted
// in, whichever path (bulk or read by read) the line took and wherever the
// blocks are cut.
TEST_P(WorkedExamples, ObservedLinesAddUpToCounts) {
    const Case& c = GetParam();
    kwelt::LineClassifier classifier;
    Recorder whole;
    classifier.reset();
    classifier.setObserver(&whole);
    // The shared case is const and feed is given writable memory, so it works on a copy.
    std::string bytes = c.bytes;
    classifier.feed(bytes.data(), bytes.size());
    EXPECT_EQ(classifier.finish(), c.expected);
    EXPECT_EQ(whole.tally(), c.expected);

    Recorder byByte;
    classifier.reset();
    classifier.setObserver(&byByte);
    for (char ch : c.bytes) classifier.feedConst(&ch, 1);
    EXPECT_EQ(classifier.finish(), c.expected);
    // Stricter than comparing tallies: the order, class and content of each line must match too,
    // so a line cut between blocks has to reach the observer in one piece.
    EXPECT_EQ(byByte.lines, whole.lines);
}

// The case name becomes part of the test name, so each new case needs a unique one made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Rules, WorkedExamples, ::testing::ValuesIn(workedExamples()),
                         [](const auto& p) { return std::string(p.param.name); });

// The same rules on each path the bitmaps can be built with; a path this
// program or processor lacks is skipped, saying which.
class OnEveryPath : public ::testing::TestWithParam<kwelt::ClassifierPath> {
protected:
    // Asks whether the path is available before selecting it. A skip here also skips the test
    // body.
    void SetUp() override {
        const std::string why = kwelt::test::whyUnavailable(GetParam());
        if (!why.empty()) GTEST_SKIP() << why;
        path_ = std::make_unique<kwelt::test::UsePath>(GetParam());
        // Without this check, a path that did not take effect would let the tests pass on another
        // one unnoticed.
        ASSERT_EQ(kwelt::classifierPath(), GetParam());
    }
    // Also runs after a skip, when path_ is still empty; resetting an empty pointer does nothing.
    void TearDown() override { path_.reset(); }

private:
    // Held by pointer because it can be made only once SetUp knows that the path is available.
    std::unique_ptr<kwelt::test::UsePath> path_;
};

TEST_P(OnEveryPath, WorkedExamplesCountAsGiven) {
    for (const Case& c : workedExamples()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kwelt::countBytes(c.bytes.data(), c.bytes.size()), c.expected);
        // Fed without a reset, so a newly constructed classifier has to be ready for its first
        // file.
        kwelt::LineClassifier classifier;
        Recorder observed;
        classifier.setObserver(&observed);
        std::string bytes = c.bytes;
        classifier.feed(bytes.data(), bytes.size());
        EXPECT_EQ(classifier.finish(), c.expected);
        EXPECT_EQ(observed.tally(), c.expected);
    }
}

// The bitmaps leave a line as long as a read, and a line holding a NUL, to
// the reads: such a line at many places among short lines (across the
// 64-byte words and the stretches of lines) changes nothing around it. A group
// of short lines leaves the comment and string state as it found it, so the
// counts add up.
TEST_P(OnEveryPath, LongAndNulLinesAmongShortOnes) {
    // Line by line: effective, macro, comment, comment, blank, effective, effective, comment. The
    // block comment closes on the fourth line, and the quote opened on the sixth is closed on the
    // seventh. A line added here must leave both states closed, or the sums below no longer hold.
    const std::string group = "a;\n#x\n/* c\n*/\n\n\"s\n\"t\n// d\n";
    const LineCounts groupCounts = counts(8, 3, 3, 1, 1);
    // The 1030 blanks and the x show that each read is classified alone: the first holds 1022
    // blanks and is a blank line, the second holds the other 8 and the x and is effective.
    const std::vector<std::pair<std::string, LineCounts>> oddLines = {
        {repeat('y', 1021) + "\n", counts(1, 1, 0, 0, 0)},
        {repeat('y', 1022) + "\n", counts(2, 1, 0, 0, 1)},
        {repeat(' ', 1030) + "x\n", counts(2, 1, 0, 0, 1)},
        {"x\0/*\n"_b, counts(1, 1, 0, 0, 0)},
        {"\0\n"_b, counts(1, 0, 0, 0, 1)},
    };
    for (const auto& [odd, oddCounts] : oddLines) {
        // A group has 26 bytes, so 0 to 5 groups start the odd line at offsets 0, 26, 52, 14, 40
        // and 2 within a 64-byte word. 629, 630 and 631 groups put it at bytes 16354, 16380 and
        // 16406, on both sides of 16384.
        for (int before : {0, 1, 2, 3, 4, 5, 629, 630, 631}) {
            std::string text;
            LineCounts expected = oddCounts;
            for (int i = 0; i < before; ++i) text += group;
            text += odd;
            text += group;
            // Runs to before inclusive because one more group follows the odd line; that last
            // group would be miscounted if the odd line left any state behind.
            for (int i = 0; i <= before; ++i) expected += groupCounts;
            EXPECT_EQ(kwelt::countBytes(text.data(), text.size()), expected)
                << "a line of " << odd.size() << " bytes after " << before << " groups";
        }
    }
}

#if defined(KWELT_TEST_DATA) && !defined(_WIN32)
// The fixtures under tests/data state their counts in their first line; every
// path gives them, in this build and in the one built without SIMD.
TEST_P(OnEveryPath, FixturesGiveTheCountsTheyState) {
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KWELT_TEST_DATA)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        long long t, e, c, m, b;
        // Every regular file in the folder has to begin with this line, as one without it fails
        // the test instead of being passed over. The line is itself part of the bytes counted, so
        // the figures it states include it as a comment.
        ASSERT_EQ(std::sscanf(bytes.c_str(),
                              "// counts: total %lld, effective %lld, comment %lld, macro %lld, "
                              "blank %lld",
                              &t, &e, &c, &m, &b),
                  5)
            << entry.path();
        EXPECT_EQ(kwelt::countBytes(bytes.data(), bytes.size()), counts(t, e, c, m, b))
            << entry.path();
        ++fixtures;
    }
    // An empty folder would otherwise pass without having checked anything.
    EXPECT_GT(fixtures, 0) << "no fixtures under " << KWELT_TEST_DATA;
}
#endif

INSTANTIATE_TEST_SUITE_P(Paths, OnEveryPath, ::testing::ValuesIn(kwelt::kClassifierPaths),
                         [](const auto& p) { return kwelt::test::pathTestName(p.param); });

// Each first file leaves a state open. If the comment lasted, both lines of the next file would be
// comments; if the string flag lasted, "#define A 1" would count as code and there would be 2
// effective lines and no macro.
TEST(LineClassifier, StateDoesNotLeakIntoNextFile) {
    kwelt::LineClassifier classifier;
    const std::string openComment = "/* never closed\n";
    const std::string openString = "s = \"open;\n";
    const std::string next = "#define A 1\nint x;\n";
    for (const std::string& first : {openComment, openString}) {
        classifier.reset();
        classifier.feedConst(first.data(), first.size());
        classifier.finish();
        classifier.reset();
        classifier.feedConst(next.data(), next.size());
        EXPECT_EQ(classifier.finish(), counts(2, 1, 0, 1, 0));
    }
}

TEST(LineClassifier, ReadFailureDropsOnlyTheUnfinishedLine) {
    kwelt::LineClassifier classifier;
    classifier.reset();
    std::string data = "a;\nb;\npartial";
    classifier.feed(data.data(), data.size());
    // After a good read "partial" would count as a last line without LF and give 3; after a failed
    // one its end is unknown, so just the two finished lines stay.
    EXPECT_EQ(classifier.finish(/*readFailed=*/true), counts(2, 2, 0, 0, 0));
}

TEST(LineClassifier, DataAfterCtrlZInLaterBlocksIsIgnored) {
    kwelt::LineClassifier classifier;
    classifier.reset();
    std::string a = "x;\ny\x1a;z\n";
    std::string b = "more;\n";
    classifier.feed(a.data(), a.size());
    // Known as soon as the block with the Ctrl-Z has been fed, before finish. The y in front of it
    // still counts as a line without LF, which makes 2 with "x;".
    EXPECT_TRUE(classifier.ended());
    classifier.feed(b.data(), b.size());
    EXPECT_EQ(classifier.finish(), counts(2, 2, 0, 0, 0));
}

// A single line of many megabytes is counted in reads of 1022 bytes, with a
// memory use that does not grow with the line.
TEST(LineClassifier, HugeSingleLineCountsInReads) {
    // Ten full reads take 10220 bytes and the eleventh takes the last 5 and the LF, so the one
    // line counts as 11 effective lines.
    std::string line(10 * 1022 + 5, 'q');
    line += "\n";
    EXPECT_EQ(kwelt::countBytes(line.data(), line.size()), counts(11, 11, 0, 0, 0));
}

// The content handed over is the line as the rules read it: CRs gone, no LF,
// nothing from a NUL on, a long physical line in reads of 1022 bytes, the
// last line without LF included.
TEST(LineClassifier, ObserverGetsEachReadsContent) {
    using kwelt::LineClass;
    const std::string bytes = "#if A\r\n  x = 1; // c\r\n\r\n/* a\0 hidden */\n"_b +
                              repeat('y', 1030) + "\n*/ z\x1a tail\n";
    kwelt::LineClassifier classifier;
    Recorder r;
    classifier.reset();
    classifier.setObserver(&r);
    classifier.feedConst(bytes.data(), bytes.size());
    classifier.finish();
    const std::vector<std::pair<LineClass, std::string>> expected = {
        {LineClass::macro, "#if A"},
        {LineClass::comment, "  x = 1; // c"},
        {LineClass::blank, ""},
        {LineClass::comment, "/* a"},
        {LineClass::comment, repeat('y', 1022)},
        {LineClass::comment, repeat('y', 8)},
        {LineClass::effective, "*/ z"},
    };
    EXPECT_EQ(r.lines, expected);
}

TEST(LineClassifier, ObserverCanBeRemoved) {
    kwelt::LineClassifier classifier;
    Recorder r;
    classifier.reset();
    classifier.setObserver(&r);
    classifier.feedConst("a\n", 2);
    // Removed in the middle of a file: b and c are still counted, but the recorder keeps just the
    // line reported before.
    classifier.setObserver(nullptr);
    classifier.feedConst("b\nc", 3);
    EXPECT_EQ(classifier.finish(), counts(3, 3, 0, 0, 0));
    EXPECT_EQ(r.lines.size(), 1u);
}

}  // namespace
