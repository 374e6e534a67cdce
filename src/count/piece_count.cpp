#include "count/piece_count.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "count/line_classifier.h"

namespace kwelt {

void PieceHelpers::post(Counting& counting) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(Posted{&counting});
    changed_.notify_all();
}

void PieceHelpers::withdraw(Counting& counting) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto find = [&] {
        return std::find_if(posted_.begin(), posted_.end(),
                            [&](const Posted& p) { return p.counting == &counting; });
    };
    auto at = find();
    if (at == posted_.end()) return;
    at->open = false;
    changed_.wait(lock, [&] { return find()->inside == 0; });
    posted_.erase(find());
}

void PieceHelpers::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++serving_;
    for (;;) {
        // Only a member counting a file posts; when all of them are here,
        // nothing is posted and nothing will be.
        if (membersKnown_ && serving_ >= members_) closed_ = true;
        if (closed_) break;
        auto open =
            std::find_if(posted_.begin(), posted_.end(), [](const Posted& p) { return p.open; });
        if (open == posted_.end()) {
            changed_.wait(lock);
            continue;
        }
        Counting* const counting = open->counting;
        ++open->inside;
        lock.unlock();
        counting->help();
        lock.lock();
        // The list may have changed meanwhile; the counting is still in it,
        // since its withdrawal waits for this helper.
        for (Posted& p : posted_) {
            if (p.counting != counting) continue;
            p.open = false;  // it has nothing more for helpers
            --p.inside;
        }
        changed_.notify_all();
    }
    --serving_;
    changed_.notify_all();
}

void PieceHelpers::setMembers(unsigned members) {
    std::lock_guard<std::mutex> lock(mutex_);
    members_ = members;
    membersKnown_ = true;
    changed_.notify_all();
}

void PieceHelpers::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

namespace {

// A guess that proved wrong this many pieces in a row is given up: the rest
// of the file is counted in order from the state the pieces before it left.
// A file whose state differs from the guess all along (one quote at its top)
// is then read about once, not once from the guess and again from the state.
constexpr unsigned kWrongGuessesInARow = 2;

// The counts and state behind one block of a piece.
struct Mark {
    std::uint64_t end;
    LineCounts counts;
    CarriedState state;
};

struct Piece {
    enum class Stage {
        unclaimed,
        counting,
        counted,
        dropped,  // left by a worker: behind a 0x1A, or the guessing ended
    };
    Stage stage = Stage::unclaimed;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool empty = false;    // no line starts in its share of the file
    bool ended = false;    // it holds the 0x1A that ends the data
    bool failed = false;   // a read failed or came short
    bool guessed = false;  // counted from the guess, not from a state reached
    CarriedState guess;    // what it was counted from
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

// What the counting threads share beside the pieces.
struct Signals {
    // The caller's stop: every thread leaves its piece at its next read.
    const std::atomic<bool>* stop = nullptr;
    // A 0x1A lies before this offset: a piece starting here or later is never
    // needed, since the data ends in front of it.
    std::atomic<std::uint64_t> dataEndsBefore{~std::uint64_t{0}};
    // The workers are to leave the piece they count (the guessing ended, or
    // the counting is over).
    std::atomic<bool> leave{false};

    bool stopAsked() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
    bool behindTheEnd(std::uint64_t offset) const {
        return offset >= dataEndsBefore.load(std::memory_order_relaxed);
    }
    void dataEndsIn(std::uint64_t blockEnd) {
        std::uint64_t now = dataEndsBefore.load(std::memory_order_relaxed);
        while (blockEnd < now &&
               !dataEndsBefore.compare_exchange_weak(now, blockEnd, std::memory_order_relaxed)) {
        }
    }
};

// One thread's means: a block buffer and a classifier.
class PieceCounter {
public:
    PieceCounter(const PositionalReader& reader, std::uint64_t size, std::size_t blockSize,
                 Signals& signals)
        : reader_(reader),
          size_(size),
          blockSize_(blockSize),
          signals_(signals),
          buffer_(new char[blockSize]) {}

    // Piece i covers [B(from), B(to)), where B(x) is x at the file's start and
    // end and else the position behind the first line feed at x - 1 or later:
    // every piece starts a line, and the pieces' own reads settle their edges.
    // Counted from `piece.guess`. Before every read it stops and gives false
    // (the piece to be dropped) when the piece turns out to lie behind a 0x1A,
    // when the caller asks to stop, or, for a worker (`mayLeave`), when the
    // workers are told to leave.
    bool count(Piece& piece, std::uint64_t from, std::uint64_t to, bool mayLeave) {
        char* const buffer = buffer_.get();
        const auto stopHere = [&](std::uint64_t pieceStart) {
            return signals_.behindTheEnd(pieceStart) || signals_.stopAsked() ||
                   (mayLeave && signals_.leave.load(std::memory_order_relaxed));
        };
        std::uint64_t start = 0;
        if (from > 0) {
            bool found = false;
            for (std::uint64_t at = from - 1; at < to - 1 && !found;) {
                if (stopHere(from)) return false;
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, to - 1 - at));
                if (!readFully(reader_, at, buffer, n)) {
                    piece.failed = true;
                    return true;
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
                return true;
            }
        }
        piece.start = start;
        classifier_.reset(piece.guess);
        // A line feed at `endFrom` or later ends the piece, unless it is the last.
        const std::uint64_t endFrom = to < size_ ? to - 1 : size_;
        std::uint64_t at = start;
        bool atEnd = false;
        while (at < size_ && !atEnd) {
            if (stopHere(start)) return false;
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, size_ - at));
            if (!readFully(reader_, at, buffer, n)) {
                piece.failed = true;
                return true;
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
                signals_.dataEndsIn(at);
                break;
            }
        }
        piece.end = at;
        piece.total = classifier_.finish();
        piece.endState = classifier_.carried();
        return true;
    }

    // Counts `piece` again from `state`, block by block as it was read first,
    // until the state meets the one noted behind the same block (`met`). False
    // when a read fails or comes short, or the caller asks to stop.
    bool recount(const Piece& piece, CarriedState state, LineCounts& counts, CarriedState& endState,
                 bool& met) {
        met = false;
        classifier_.reset(state);
        std::uint64_t at = piece.start;
        for (const Mark& mark : piece.marks) {
            const auto n = static_cast<std::size_t>(mark.end - at);
            if (signals_.stopAsked()) return false;
            if (!readFully(reader_, at, buffer_.get(), n)) return false;
            classifier_.feed(buffer_.get(), n);
            at = mark.end;
            if (classifier_.ended()) break;
            if (classifier_.carried() == mark.state) {
                LineCounts rest = piece.total - mark.counts;
                counts = classifier_.counts();
                counts += rest;
                endState = piece.endState;
                met = true;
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
    Signals& signals_;
    std::unique_ptr<char[]> buffer_;
    LineClassifier classifier_;
};

// The pieces of one file and their counting. Workers (the helpers that take
// part) take pieces in order and count each from the guess; the calling
// thread joins them in order, counting itself, from the state it has reached,
// any piece no worker has taken yet, and helping with the guesses while the
// piece it waits for is still being counted. Pieces are taken at most
// `window` ahead of the one being joined, so that what a wrong guess or a
// 0x1A makes the others count in vain stays bounded, and so does the memory
// of noted states.
class PieceRun : private PieceHelpers::Counting {
public:
    PieceRun(const PositionalReader& reader, std::uint64_t size, const PieceLayout& layout)
        : helpers_(layout.helpers),
          reader_(reader),
          size_(size),
          pieceSize_(std::max<std::uint64_t>(layout.pieceSize, 1)),
          blockSize_(std::max<std::size_t>(layout.blockSize, 1)),
          pieces_(
              static_cast<std::size_t>(size / pieceSize_ + (size % pieceSize_ != 0 || size == 0))),
          window_(2 * static_cast<std::size_t>(std::max(layout.threads, 1u))) {
        signals_.stop = layout.stop;
    }

    ~PieceRun() {
        stopWorkers();
        if (posted_) helpers_->withdraw(*this);
    }

    std::optional<LineCounts> count() {
        // A file of one piece is the calling thread's alone.
        if (helpers_ != nullptr && pieces_.size() > 1) {
            helpers_->post(*this);
            posted_ = true;
        }
        return join();
    }

private:
    void help() override { work(); }

    std::uint64_t from(std::size_t i) const { return i * pieceSize_; }
    std::uint64_t to(std::size_t i) const { return std::min(size_, from(i) + pieceSize_); }

    bool mayTakeAhead() const {
        return guessing_ && next_ < pieces_.size() && next_ < joined_ + window_;
    }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            guessing_ = false;
        }
        signals_.leave.store(true, std::memory_order_relaxed);
        changed_.notify_all();
    }

    // Counts piece i from the guess, then says so.
    void countGuessed(PieceCounter& counter, std::size_t i) {
        Piece& piece = pieces_[i];
        piece.guessed = true;
        const bool whole = counter.count(piece, from(i), to(i), true);
        std::lock_guard<std::mutex> lock(mutex_);
        piece.stage = whole ? Piece::Stage::counted : Piece::Stage::dropped;
        changed_.notify_all();
    }

    void work() {
        try {
            PieceCounter counter(reader_, size_, blockSize_, signals_);
            for (;;) {
                std::size_t i = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [this] { return !guessing_ || mayTakeAhead(); });
                    if (!guessing_ || signals_.stopAsked()) return;
                    i = next_++;
                    pieces_[i].stage = Piece::Stage::counting;
                }
                countGuessed(counter, i);
            }
        } catch (...) {  // out of memory: the file is read in one go instead
            std::lock_guard<std::mutex> lock(mutex_);
            workerFailed_ = true;
            changed_.notify_all();
        }
    }

    // Piece i, counted; false when that failed. Counts it here from `state`
    // when no worker has, and helps with later pieces while one does.
    bool counted(PieceCounter& counter, std::size_t i, CarriedState state) {
        Piece& piece = pieces_[i];
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (workerFailed_) return false;
            if (piece.stage == Piece::Stage::unclaimed || piece.stage == Piece::Stage::dropped) {
                if (piece.stage == Piece::Stage::unclaimed) ++next_;  // it is next_
                piece = Piece{};
                piece.stage = Piece::Stage::counting;
                lock.unlock();
                piece.guess = state;
                // Never behind a 0x1A: the piece holding it ends the joining first.
                const bool whole = counter.count(piece, from(i), to(i), false);
                lock.lock();
                piece.stage = Piece::Stage::counted;
                return whole && !piece.failed;
            }
            if (piece.stage == Piece::Stage::counted) return !piece.failed;
            if (mayTakeAhead()) {
                const std::size_t ahead = next_++;
                pieces_[ahead].stage = Piece::Stage::counting;
                lock.unlock();
                countGuessed(counter, ahead);
                continue;
            }
            changed_.wait(lock,
                          [&] { return piece.stage != Piece::Stage::counting || workerFailed_; });
        }
    }

    std::optional<LineCounts> join() {
        PieceCounter counter(reader_, size_, blockSize_, signals_);
        CarriedState state;
        LineCounts sum;
        std::uint64_t expected = 0;  // where the next piece must start
        unsigned wrongInARow = 0;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            if (!counted(counter, i, state)) return std::nullopt;
            Piece& piece = pieces_[i];
            if (!piece.empty) {
                if (piece.start != expected) return std::nullopt;
                LineCounts counts = piece.total;
                CarriedState endState = piece.endState;
                bool met = true;
                if (piece.guess != state && !counter.recount(piece, state, counts, endState, met))
                    return std::nullopt;
                if (piece.guessed) {
                    wrongInARow = met ? 0 : wrongInARow + 1;
                    if (wrongInARow == kWrongGuessesInARow) stopWorkers();
                }
                sum += counts;
                state = endState;
                if (piece.ended) return sum;
                expected = piece.end;
            }
            piece.marks = {};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                joined_ = i + 1;
            }
            changed_.notify_all();
        }
        if (expected != size_) return std::nullopt;
        return sum;
    }

    PieceHelpers* const helpers_;
    bool posted_ = false;
    const PositionalReader& reader_;
    const std::uint64_t size_;
    const std::uint64_t pieceSize_;
    const std::size_t blockSize_;
    std::vector<Piece> pieces_;
    const std::size_t window_;
    Signals signals_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;    // the first piece nobody has taken
    std::size_t joined_ = 0;  // pieces joined
    bool guessing_ = true;
    bool workerFailed_ = false;
};

}  // namespace

std::optional<LineCounts> countInPieces(const PositionalReader& reader, std::uint64_t size,
                                        const PieceLayout& layout) {
    try {
        PieceRun run(reader, size, layout);
        return run.count();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace kwelt
