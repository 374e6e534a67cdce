#include "analysis/worker_pool.h"

#include <chrono>
#include <system_error>

namespace kwelt {

Crew::Crew(unsigned wanted, const std::function<void()>& work, const PoolOptions& options,
           std::function<void()> stop)
    : stop_(std::move(stop)) {
    threads_.reserve(wanted);
    for (unsigned t = 0; t < wanted; ++t) {
        try {
            std::thread thread =
                options.startThread ? options.startThread(work) : std::thread(work);
            if (!thread.joinable()) break;
            threads_.push_back(std::move(thread));
        } catch (const std::system_error&) {
            break;
        } catch (...) {
            stop_();
            join();
            throw;
        }
    }
}

Crew::~Crew() {
    if (!threads_.empty() && threads_.front().joinable()) stop_();
    join();
}

void Crew::join() {
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void reportProgress(std::size_t n, const std::function<bool(std::size_t)>& isDone,
                    const std::function<void(std::size_t, std::size_t)>& progress, Finish& finish,
                    unsigned workers) {
    std::size_t frontier = 0;  // rows [0, frontier) are done
    if (n > 0) progress(0, n);
    std::unique_lock<std::mutex> lock(finish.mutex);
    for (;;) {
        // The lock is held from here to the test of finishedWorkers, so a
        // worker that has finished has had its rows seen by this scan.
        while (frontier < n && isDone(frontier)) {
            ++frontier;
            if (frontier < n) {
                lock.unlock();
                progress(frontier, n);
                lock.lock();
            }
        }
        if (finish.finishedWorkers == workers) break;
        // Workers do not wake this thread per row (a system call each, for
        // tens of thousands of small files); a few polls a second keep the
        // progress display current, and the last worker to finish wakes it.
        finish.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

PieceCrew::PieceCrew(unsigned threads, const PoolOptions& options)
    : crew_(
          threads, [this] { helpers_.serve(); }, options, [this] { helpers_.close(); }) {}

PieceCrew::~PieceCrew() {
    helpers_.close();
    crew_.join();
}

std::optional<LineCounts> countInPiecesOnThreads(const PositionalReader& reader, std::uint64_t size,
                                                 PieceLayout layout) {
    PieceCrew crew(layout.threads > 1 ? layout.threads - 1 : 0);
    layout.helpers = crew.helpers();
    return countInPieces(reader, size, layout);
}

}  // namespace kwelt
