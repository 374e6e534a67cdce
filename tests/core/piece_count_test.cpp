// Counting one file in pieces on several threads: the counts of reading it in
// one go for texts whose state runs across pieces, and nothing (so that the
// caller reads in one go) when the reads fail or the file is shorter than
// said. The model test and the classifier's fuzz target hold the pieces to
// the rules' model on random texts as well.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "analysis/worker_pool.h"
#include "count/CVornAnalyze.h"
#include "count/line_classifier.h"
#include "count/piece_count.h"
#include "support/files.h"
#include "support/memory_reader.h"

namespace {

using kwelt::LineCounts;
using kwelt::PieceLayout;
using kwelt::test::MemoryReader;

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

PieceLayout layout(unsigned threads, std::uint64_t pieceSize, std::size_t blockSize) {
    PieceLayout l;
    l.threads = threads;
    l.pieceSize = pieceSize;
    l.blockSize = blockSize;
    return l;
}

struct Text {
    const char* name;
    std::string bytes;
};

// Each text keeps a state across many pieces that the guess (no comment open,
// string flag off) gets wrong, or has a reading rule at work where pieces meet.
const Text kTexts[] = {
    {"one comment over every piece", "/*\n" + times("text of a comment\n", 40) + "*/\nx;\n"},
    {"string flag never settled", times("s = \"a;\n#define X 1\n", 30)},
    {"string flag settled by an include", times("p(\"x);\n#include \"a.h\"\n#if A\n", 20)},
    {"comment opened and closed", times("a; /* b\n c */ d;\n/* e */\n", 25)},
    {"CRLF and lone CRs", times("int a;\r\n// c\r\n\r\n#x\rb\r\n", 20)},
    {"0x1A in the middle", times("x;\n/* c\n", 30) + "\x1a" + times("y;\n", 30)},
    {"lines of a read and more",
     times(std::string(1500, 'x') + "\n/*" + std::string(1030, ' '), 3)},
    {"no line feed at all", std::string(5000, 'y')},
    {"NUL lines", times(std::string("a\0/*\n\"\0x\n#\n", 11), 25)},
    {"last line without LF", times("x;\n", 40) + "/* open"},
    {"empty", ""},
};

// Layouts from a piece per byte to pieces longer than the text.
const PieceLayout kLayouts[] = {layout(2, 1, 1),      layout(3, 5, 2),      layout(2, 64, 7),
                                layout(4, 100, 1000), layout(2, 1023, 256), layout(2, 100000, 64)};

TEST(CountInPieces, GivesTheCountsOfOneReading) {
    for (const Text& t : kTexts) {
        const MemoryReader reader(t.bytes);
        const LineCounts expected = kwelt::countBytes(t.bytes.data(), t.bytes.size());
        for (const PieceLayout& l : kLayouts) {
            const std::optional<LineCounts> got =
                kwelt::countInPiecesOnThreads(reader, t.bytes.size(), l);
            ASSERT_TRUE(got.has_value()) << t.name;
            EXPECT_EQ(*got, expected) << t.name << ": pieces of " << l.pieceSize << ", blocks of "
                                      << l.blockSize << ", " << l.threads << " threads";
        }
    }
}

// A file is read up to the size it had when it was opened.
TEST(CountInPieces, StopsAtTheSizeGiven) {
    const std::string text = times("x;\n// c\n", 50);
    const MemoryReader reader(text);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{333}}) {
        const std::optional<LineCounts> got =
            kwelt::countInPiecesOnThreads(reader, size, layout(3, 9, 4));
        ASSERT_TRUE(got.has_value()) << size;
        EXPECT_EQ(*got, kwelt::countBytes(text.data(), size)) << size;
    }
}

// A failed read, or a file cut shorter than its size at open, gives nothing:
// the caller's reading in one go then decides what the file gives.
TEST(CountInPieces, FailedOrShortReadsGiveNothing) {
    const std::string text = "/*\n" + times("x;\n\"\n#a\n", 60) + "*/\n";
    for (std::uint64_t from : {0, 1, 17, 200, 420}) {
        MemoryReader reader(text);
        reader.failFrom(from);
        EXPECT_FALSE(
            kwelt::countInPiecesOnThreads(reader, text.size(), layout(2, 50, 8)).has_value())
            << "failing from " << from;
    }
    const MemoryReader reader(text);
    for (std::uint64_t more : {1, 2, 60, 5000}) {
        EXPECT_FALSE(
            kwelt::countInPiecesOnThreads(reader, text.size() + more, layout(3, 50, 8)).has_value())
            << more << " bytes missing";
    }
}

// CVornAnalyze takes the pieces for a file of the layout's size and more
// (given threads and their helpers, and no observer), and they give what one reading gives.
TEST(CountInPieces, AnalyzerGivesTheCountsOfOneReading) {
    kwelt::test::TempTree dir;
    const std::string bytes = "/*\n" + times("a comment\n", 300) + "*/\n" +
                              times("s = \"q;\n#define X 1\nint y; /* z\n */\n\r\n", 400) + "\x1a" +
                              "after the end\n";
    const std::string path = kwelt::test::writeAll(dir / "big.c", bytes);
    kwelt::CVornAnalyze one;
    one.SetFileName(path.c_str());
    const LineCounts expected = one.Analyze();
    ASSERT_EQ(expected, kwelt::countBytes(bytes.data(), bytes.size()));

    for (unsigned threads : {2u, 3u}) {
        PieceLayout l = layout(threads, 97, 31);
        l.fromSize = 1000;
        kwelt::PieceCrew crew(threads - 1);
        l.helpers = crew.helpers();
        kwelt::CVornAnalyze pieces;
        pieces.SetPieceLayout(l);
        pieces.SetFileName(path.c_str());
        EXPECT_EQ(pieces.Analyze(), expected) << threads << " threads";
        EXPECT_EQ(pieces.LastStatus(), kwelt::platform::OpenStatus::ok);
    }
}

}  // namespace
