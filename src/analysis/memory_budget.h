#pragma once
// What the jobs of one comparison hold at once for the versions they compare
// and their lines, by a count of bytes each row takes before it reads and
// gives back when done: a counting semaphore of bytes. A row waits until its
// bytes fit beside the others'; one that needs more than the whole budget
// goes alone. A row takes twice (the versions' bytes, then their lines once
// counted); should every row holding bytes wait to take more, one goes on
// past the budget rather than none.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kwelt {

class MemoryBudget {
public:
    // The budget's book at one moment: what the admission rule decides on.
    struct Book {
        std::uint64_t limit = 0;
        std::uint64_t inUse = 0;
        unsigned holders = 0;  // rows holding bytes
        unsigned growing = 0;  // of them, rows waiting to take more (the asking row included)
    };

    // Whether a row holding `held` bytes may take `bytes` more now. A row
    // that holds nothing yet lets rows waiting to grow go first; a row that
    // grows goes when it fits, when it is alone, or when every holder waits
    // to grow (so that one goes on rather than none).
    static bool admits(const Book& book, std::uint64_t held, std::uint64_t bytes) {
        if (held == 0)
            return book.inUse == 0 || (book.inUse + bytes <= book.limit && book.growing == 0);
        return book.inUse + bytes <= book.limit || book.inUse == held ||
               book.growing == book.holders;
    }

    explicit MemoryBudget(std::uint64_t limit) { book_.limit = limit; }

    // One row's share, given back when it goes.
    class Hold {
    public:
        explicit Hold(MemoryBudget& budget) : budget_(budget) {}
        ~Hold() { budget_.give(held_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void take(std::uint64_t bytes) { budget_.take(held_, bytes); }
        std::uint64_t held() const { return held_; }

    private:
        MemoryBudget& budget_;
        std::uint64_t held_ = 0;
    };

    // The most bytes held at once, and what is held now.
    std::uint64_t peak() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return peak_;
    }
    Book book() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return book_;
    }

private:
    void take(std::uint64_t& held, std::uint64_t bytes) {
        if (bytes == 0) return;
        std::unique_lock<std::mutex> lock(mutex_);
        const bool grows = held != 0;
        if (grows) ++book_.growing;
        changed_.wait(lock, [&] { return admits(book_, held, bytes); });
        if (grows)
            --book_.growing;
        else
            ++book_.holders;
        held += bytes;
        book_.inUse += bytes;
        peak_ = std::max(peak_, book_.inUse);
        // New rows wait while any row waits to grow: the last grower to go
        // lets them in now, not at the next row's end.
        const bool letNewRowsIn = grows && book_.growing == 0;
        lock.unlock();
        if (letNewRowsIn) changed_.notify_all();
    }
    void give(std::uint64_t& held) {
        if (held == 0) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            book_.inUse -= held;
            --book_.holders;
        }
        held = 0;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Book book_;
    std::uint64_t peak_ = 0;
};

}  // namespace kwelt
