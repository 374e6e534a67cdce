#include "count/piece_count.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "count/line_classifier.h"

namespace kwelt {

namespace {

// The counts and state behind one block of a piece.
struct Mark {
    std::uint64_t end;
    LineCounts counts;
    CarriedState state;
};

struct Piece {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool empty = false;   // no line starts in its share of the file
    bool ended = false;   // it holds the 0x1A that ends the data
    bool failed = false;  // a read failed or came short
    CarriedState guess;   // what it was counted from
    std::vector<Mark> marks;
    LineCounts total;  // with its last line, as finish() gives it
    CarriedState endState;
};

// All of [offset, offset + n), or false.
bool readFully(const PositionalReader& reader, std::uint64_t offset, char* buffer, std::size_t n) {
    while (n > 0) {
        const long got = reader.readAt(offset, buffer, n);
        if (got <= 0) return false;
        const auto size = static_cast<std::size_t>(got);
        offset += size;
        buffer += size;
        n -= size;
    }
    return true;
}

// One thread's means: a block buffer and a classifier.
class PieceCounter {
public:
    PieceCounter(const PositionalReader& reader, std::uint64_t size, std::size_t blockSize)
        : reader_(reader), size_(size), blockSize_(blockSize), buffer_(new char[blockSize]) {}

    // Piece i covers [B(from), B(to)), where B(x) is x at the file's start and
    // end and else the position behind the first line feed at x - 1 or later:
    // every piece starts a line, and the pieces' own reads settle their edges.
    void count(Piece& piece, std::uint64_t from, std::uint64_t to) {
        char* const buffer = buffer_.get();
        std::uint64_t start = 0;
        if (from > 0) {
            bool found = false;
            for (std::uint64_t at = from - 1; at < to - 1 && !found;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, to - 1 - at));
                if (!readFully(reader_, at, buffer, n)) {
                    piece.failed = true;
                    return;
                }
                if (const void* lf = std::memchr(buffer, '\n', n)) {
                    start =
                        at + static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) + 1;
                    found = true;
                }
                at += n;
            }
            if (!found) {
                piece.empty = true;  // the piece in front of it runs on over its share
                return;
            }
        }
        piece.start = start;
        classifier_.reset(piece.guess);
        // A line feed at `endFrom` or later ends the piece, unless it is the last.
        const std::uint64_t endFrom = to < size_ ? to - 1 : size_;
        std::uint64_t at = start;
        bool atEnd = false;
        while (at < size_ && !atEnd) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, size_ - at));
            if (!readFully(reader_, at, buffer, n)) {
                piece.failed = true;
                return;
            }
            std::size_t take = n;
            if (at + n > endFrom) {
                const std::size_t skip = endFrom > at ? static_cast<std::size_t>(endFrom - at) : 0;
                if (const void* lf = std::memchr(buffer + skip, '\n', n - skip)) {
                    take = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) + 1;
                    atEnd = true;
                }
            }
            classifier_.feed(buffer, take);
            at += take;
            piece.marks.push_back({at, classifier_.counts(), classifier_.carried()});
            if (classifier_.ended()) {
                piece.ended = true;
                break;
            }
        }
        piece.end = at;
        piece.total = classifier_.finish();
        piece.endState = classifier_.carried();
    }

    // Counts `piece` again from `state`, block by block as it was read first,
    // until the state meets the one noted behind the same block. False when a
    // read fails or comes short.
    bool recount(const Piece& piece, CarriedState state, LineCounts& counts,
                 CarriedState& endState) {
        classifier_.reset(state);
        std::uint64_t at = piece.start;
        for (const Mark& mark : piece.marks) {
            const auto n = static_cast<std::size_t>(mark.end - at);
            if (!readFully(reader_, at, buffer_.get(), n)) return false;
            classifier_.feed(buffer_.get(), n);
            at = mark.end;
            if (classifier_.ended()) break;
            if (classifier_.carried() == mark.state) {
                LineCounts rest = piece.total - mark.counts;
                counts = classifier_.counts();
                counts += rest;
                endState = piece.endState;
                return true;
            }
        }
        counts = classifier_.finish();
        endState = classifier_.carried();
        return true;
    }

private:
    const PositionalReader& reader_;
    std::uint64_t size_;
    std::size_t blockSize_;
    std::unique_ptr<char[]> buffer_;
    LineClassifier classifier_;
};

std::optional<LineCounts> countPieces(const PositionalReader& reader, std::uint64_t size,
                                      const PieceLayout& layout) {
    const std::uint64_t pieceSize = std::max<std::uint64_t>(layout.pieceSize, 1);
    const std::size_t blockSize = std::max<std::size_t>(layout.blockSize, 1);
    const std::uint64_t count = size / pieceSize + (size % pieceSize != 0 || size == 0);
    std::vector<Piece> pieces(static_cast<std::size_t>(count));

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            PieceCounter counter(reader, size, blockSize);
            for (;;) {
                const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= pieces.size() || failed.load(std::memory_order_relaxed)) break;
                const std::uint64_t from = i * pieceSize;
                const std::uint64_t to = std::min(size, from + pieceSize);
                counter.count(pieces[i], from, to);
                if (pieces[i].failed) failed.store(true, std::memory_order_relaxed);
            }
        } catch (...) {  // out of memory: the file is read in one go instead
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> threads;
    const unsigned wanted =
        static_cast<unsigned>(std::min<std::uint64_t>(std::max(layout.threads, 1u), pieces.size()));
    try {
        while (threads.size() + 1 < wanted) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // The system refused a thread: the ones started and this one do it all.
    }
    work();
    for (std::thread& t : threads) t.join();
    if (failed.load()) return std::nullopt;

    PieceCounter joiner(reader, size, blockSize);
    CarriedState state;
    LineCounts sum;
    std::uint64_t expected = 0;  // where the next piece must start
    for (const Piece& piece : pieces) {
        if (piece.empty) continue;
        if (piece.start != expected) return std::nullopt;
        LineCounts counts = piece.total;
        CarriedState endState = piece.endState;
        if (piece.guess != state && !joiner.recount(piece, state, counts, endState))
            return std::nullopt;
        sum += counts;
        state = endState;
        if (piece.ended) return sum;
        expected = piece.end;
    }
    if (expected != size) return std::nullopt;
    return sum;
}

}  // namespace

std::optional<LineCounts> countInPieces(const PositionalReader& reader, std::uint64_t size,
                                        const PieceLayout& layout) {
    try {
        return countPieces(reader, size, layout);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace kwelt
