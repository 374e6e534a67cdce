// What counting a file in pieces reads: never much more than the file once.
// Pieces behind a 0x1A (where the data ends) are left unread but for those
// already begun when it was found, and guesses that keep proving wrong give
// way to one pass over the rest, so a file that defeats the guesses is read
// about once, not twice. The counts stay those of one reading throughout.
// Bytes read are bounded whatever the threads' timing, so the bounds below
// hold on any machine.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "analysis/worker_pool.h"
#include "count/line_classifier.h"
#include "count/piece_count.h"
#include "support/memory_reader.h"

namespace {

using kwelt::LineCounts;
using kwelt::PieceLayout;

// A memory reader that adds up the bytes it gives.
class CountingReader : public kwelt::PositionalReader {
public:
    explicit CountingReader(std::string bytes) : memory_(std::move(bytes)) {}
    long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override {
        const long n = memory_.readAt(offset, buffer, capacity);
        if (n > 0) read_ += static_cast<std::uint64_t>(n);
        return n;
    }
    void failFrom(std::uint64_t offset) { memory_.failFrom(offset); }
    std::uint64_t bytesRead() const { return read_; }
    const std::string& bytes() const { return memory_.bytes(); }

private:
    kwelt::test::MemoryReader memory_;
    mutable std::atomic<std::uint64_t> read_{0};
};

constexpr std::uint64_t kPiece = 4096;
constexpr std::uint64_t kPieces = 128;
constexpr std::size_t kBlock = 256;

PieceLayout layout(unsigned threads) {
    PieceLayout l;
    l.threads = threads;
    l.pieceSize = kPiece;
    l.blockSize = kBlock;
    return l;
}

// 128 pieces of C without a quote or a comment mark.
std::string plainLines() {
    std::string text;
    for (int i = 0; text.size() < kPieces * kPiece; ++i)
        text += "int value" + std::to_string(i) + " = call(a, b) + 1;\n";
    return text;
}

LineCounts countedOnce(const std::string& bytes) {
    return kwelt::countBytes(bytes.data(), bytes.size());
}

TEST(PieceReads, PiecesBehindTheEndOfDataAreNotRead) {
    const std::string lines = plainLines();
    const std::string text = lines.substr(0, 100) + "\x1a" + lines.substr(100);
    for (unsigned threads : {2u, 3u, 4u}) {
        const CountingReader reader(text);
        const std::optional<LineCounts> got =
            kwelt::countInPiecesOnThreads(reader, text.size(), layout(threads));
        ASSERT_TRUE(got.has_value()) << threads << " threads";
        EXPECT_EQ(*got, countedOnce(text)) << threads << " threads";
        // The first piece, and those the other threads had begun: at most
        // two per thread ahead of the one being joined.
        EXPECT_LE(reader.bytesRead(), (2 * threads + 2) * (kPiece + kBlock))
            << threads << " threads read " << reader.bytesRead() << " of " << text.size();
    }
}

TEST(PieceReads, GuessesThatKeepFailingGiveWayToOnePass) {
    // One quote at the top turns the string flag on for the whole file: the
    // guess (flag off) is wrong for every piece and never meets the state.
    const std::string text = "\"\n" + plainLines();
    for (unsigned threads : {2u, 3u, 4u}) {
        const CountingReader reader(text);
        const std::optional<LineCounts> got =
            kwelt::countInPiecesOnThreads(reader, text.size(), layout(threads));
        ASSERT_TRUE(got.has_value()) << threads << " threads";
        EXPECT_EQ(*got, countedOnce(text)) << threads << " threads";
        // Once, and a few pieces counted from a guess before the guessing
        // ended: two wrong ones, and those taken ahead meanwhile (at most two
        // per thread); each piece also reads a block where it starts.
        EXPECT_LE(reader.bytesRead(), text.size() + (2 * threads + 4) * kPiece + kPieces * kBlock)
            << threads << " threads read " << reader.bytesRead() << " of " << text.size();
    }
}

// The counts of one reading, whichever way the counting went: guessing given
// up before, at or after a 0x1A, comments over many pieces, and a failed read
// once the guessing has ended (nothing, so that the caller reads in one go).
TEST(PieceReads, GivesTheCountsOfOneReadingWhenGuessingEnds) {
    const std::string lines = plainLines();
    const std::string half = lines.substr(0, lines.size() / 2);
    const std::string texts[] = {
        "\"\n" + half + "\x1a" + half,
        "\"\n" + lines.substr(0, 5 * kPiece) + "\x1a" + half,
        "/*\n" + half + "*/\n" + half,
        "/*\n" + half + "*/\n\"\n" + half + "\"\n" + half,
        "\"\n" + half + "\r\n\r\n\"" + std::string(3000, 'x') + "\n" + half,
    };
    for (const std::string& text : texts) {
        for (unsigned threads : {2u, 4u}) {
            const CountingReader reader(text);
            const std::optional<LineCounts> got =
                kwelt::countInPiecesOnThreads(reader, text.size(), layout(threads));
            ASSERT_TRUE(got.has_value()) << threads << " threads, " << text.size() << " bytes";
            EXPECT_EQ(*got, countedOnce(text)) << threads << " threads, " << text.size();
        }
    }
    const std::string text = "\"\n" + lines;
    for (std::uint64_t from : {text.size() / 2, text.size() - 10}) {
        CountingReader reader(text);
        reader.failFrom(from);
        EXPECT_FALSE(kwelt::countInPiecesOnThreads(reader, text.size(), layout(2)).has_value())
            << from;
    }
}

}  // namespace
