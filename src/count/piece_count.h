// One large file counted in pieces on several threads, with the counts one
// classifier reading it from its first byte to its last gives.
//
// What a line hands on to the lines behind it is the CarriedState alone, and a
// piece that starts right behind a line feed starts a read where the whole
// file's reading starts one. So every piece but the first is counted from a
// guess (no comment open, string flag off) while the pieces in front of it are
// still being counted, its counts and state noted behind every block it read.
// The pieces are then joined in order: a piece whose guess was wrong is counted
// again from the state the pieces in front of it really left, block by block,
// only until its state meets the one noted at the same place; from there on
// both countings agree, and the rest is taken from the first. In C the two meet
// within a few lines (the first "/*" at a line's start, the first `#include
// "..."`). Where they never meet (a file that is one long comment, or has one
// stray quote at its top) the piece is counted twice; after two such pieces
// in a row the guessing ends and the joining thread counts the rest in order,
// so such a file is read about once. The joining thread also counts every
// piece no other thread has taken by the time it gets there, from the state
// it has reached, and pieces are taken only a few ahead of the joining, so
// that little is counted in vain. Once a 0x1A is found (the data ends there),
// no piece behind it is read any further.
//
// The other threads are not started here: they are the threads of the run the
// file belongs to that have no file left to count (PieceHelpers), so a run of
// N jobs never counts on more than N threads, however large its files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "count/LineCounts.h"

namespace kwelt {

// The bytes of one file, by position, for several threads at once.
class PositionalReader {
public:
    virtual ~PositionalReader() = default;
    // Up to `capacity` bytes from `offset` on into `buffer`: how many, 0 at the
    // end, -1 on a failure.
    virtual long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const = 0;
};

// Where threads with nothing else to do help with the pieces of files that
// other threads count. A thread counting a file in pieces posts its counting
// here; threads waiting here (serve) take part in what is posted, one
// counting at a time, until nothing more can be posted.
class PieceHelpers {
public:
    // One file's counting, as a helper takes part in it.
    class Counting {
    public:
        // Returns once the counting has nothing more for this helper; it is
        // then never offered to a helper again.
        virtual void help() = 0;

    protected:
        ~Counting() = default;
    };

    // Helpers may take part in `counting` from now on.
    void post(Counting& counting);
    // No helper takes part in `counting` any more: returns once every one
    // that did has left it.
    void withdraw(Counting& counting);

    // Takes part in what is posted until close(), or until every member
    // (setMembers) is serving: then nobody is left to post anything.
    void serve();
    // How many threads may post; until told, serving ends only with close().
    void setMembers(unsigned members);
    // Every serve returns once the counting it takes part in lets it go.
    void close();

private:
    struct Posted {
        Counting* counting;
        unsigned inside = 0;  // helpers taking part
        bool open = true;     // offered to helpers
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Posted> posted_;
    unsigned members_ = 0;
    bool membersKnown_ = false;
    unsigned serving_ = 0;
    bool closed_ = false;
};

struct PieceLayout {
    // The threads the pieces may use at once, the calling one among them; it
    // sets how far ahead of the joining pieces are taken.
    unsigned threads = 1;
    // Who counts pieces beside the calling thread; with none, no file is worth
    // pieces (takes), and countInPieces counts them all on the calling thread.
    PieceHelpers* helpers = nullptr;
    // When set and it turns true, the counting ends within a block of every
    // thread taking part, and gives nothing.
    const std::atomic<bool>* stop = nullptr;
    std::uint64_t fromSize = std::uint64_t{32} << 20;   // smaller files are read in one go
    std::uint64_t pieceSize = std::uint64_t{16} << 20;  // where pieces start, roughly
    std::size_t blockSize = std::size_t{256} << 10;     // one read, one noted state

    // Whether a file of `size` bytes is worth pieces.
    bool takes(std::uint64_t size) const {
        return threads > 1 && helpers != nullptr && size >= fromSize;
    }
    bool stopAsked() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

// The counts of the `size` bytes `reader` gives, as LineClassifier::feed over
// all of them in order and finish() give them; nothing when a read failed or
// came short, or when the pieces do not fit together (the file changed while
// it was read), and the caller then reads the file in one go; nothing too
// when the layout's stop was asked, and the caller then reads nothing.
std::optional<LineCounts> countInPieces(const PositionalReader& reader, std::uint64_t size,
                                        const PieceLayout& layout);

}  // namespace kwelt
