// The one worker pool: rows of a table computed on several threads, each
// thread with a Worker of its own (its buffers, its classifier), rows taken
// in order from a shared index. A row only writes its own slot, so the order
// of rows never depends on the number of threads. Counting and the diff both
// run on it, with the same progress, stop and thread-refusal rules. Its
// threads are the only ones a job has: the pieces of a large file are counted
// by the threads that have run out of rows (PieceHelpers), so N jobs are at
// most N threads at work.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "count/LineCounts.h"
#include "count/piece_count.h"

namespace kwelt {

struct PoolOptions {
    // Rows computed at once; 0 means one per core. The rows never change order.
    unsigned jobs = 1;
    // Called on the calling thread before row i is computed (in row order)
    // with i and n, and not at all when n is 0. With several jobs, "before row
    // i" means once rows 0..i-1 are all done.
    std::function<void(std::size_t i, std::size_t n)> progress;
    // When set and it turns true, no further row is started; rows already
    // being computed are finished, unless their work reads the stop as well
    // (a run's files do, at every block, and a row left so is not given).
    // Read between rows, from any thread.
    const std::atomic<bool>* stop = nullptr;
    // Starts one worker thread; empty means std::thread. Where the system
    // refuses another thread (std::thread throws std::system_error under a
    // process or thread limit), the work goes on with the workers it has, down
    // to the calling thread alone. Tests put a refusing starter here.
    std::function<std::thread(std::function<void()> work)> startThread;

    bool stopAsked() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
    unsigned jobsWanted() const {
        return jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    }
};

// The worker threads of one job. However the calling thread leaves (a
// progress callback or a path source may throw), they are told to stop
// taking rows and joined before the state they share goes away.
class Crew {
public:
    // Starts up to `wanted` threads running `work`. Where the system refuses
    // one, the job makes do with those already started, possibly none.
    Crew(unsigned wanted, const std::function<void()>& work, const PoolOptions& options,
         std::function<void()> stop);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    void join();

private:
    std::function<void()> stop_;
    std::vector<std::thread> threads_;
};

// What the calling thread waits for: workers that have run out of rows.
struct Finish {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned finishedWorkers = 0;

    void workerDone() {
        std::lock_guard<std::mutex> lock(mutex);
        ++finishedWorkers;
        changed.notify_one();
    }
};

// Reports progress on the calling thread as the finished prefix of the n rows
// grows, until all `workers` have finished: i for every i in turn, each once
// rows 0..i-1 are done. `isDone(i)` is asked with `finish.mutex` held.
void reportProgress(std::size_t n, const std::function<bool(std::size_t)>& isDone,
                    const std::function<void(std::size_t, std::size_t)>& progress, Finish& finish,
                    unsigned workers);

// Computes rows 0..n-1 with work(i, worker). Returns how many rows were
// computed: n, or, when the job was stopped, fewer; since rows are handed out
// in order, those computed are a prefix, all done. With `helpers`, a worker
// out of rows serves them until every worker is (and the job starts all its
// threads even for fewer rows, so that one large file has them all).
template <class Worker, class Work>
std::size_t runRows(std::size_t n, const PoolOptions& options, Work&& work,
                    PieceHelpers* helpers = nullptr) {
    if (n == 0) return 0;
    unsigned jobs = options.jobsWanted();
    if (jobs > n && helpers == nullptr) jobs = static_cast<unsigned>(n);
    auto alone = [&] {
        Worker worker;
        for (std::size_t i = 0; i < n; ++i) {
            if (options.progress) options.progress(i, n);
            if (options.stopAsked()) return i;
            work(i, worker);
        }
        return n;
    };
    if (jobs <= 1) return alone();

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> done(n);
    Finish finish;
    auto worker = [&] {
        Worker w;
        while (!stop.load(std::memory_order_relaxed) && !options.stopAsked()) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            work(i, w);
            done[i].store(true, std::memory_order_release);
        }
        if (helpers != nullptr) helpers->serve();
        finish.workerDone();
    };
    Crew crew(jobs, worker, options, [&] {
        stop.store(true);
        if (helpers != nullptr) helpers->close();
    });
    if (crew.size() == 0) return alone();
    if (helpers != nullptr) helpers->setMembers(crew.size());
    if (options.progress) {
        reportProgress(
            n, [&](std::size_t i) { return done[i].load(std::memory_order_acquire); },
            options.progress, finish, crew.size());
    }
    crew.join();
    // Each worker adds at most one to `next` after its last row.
    return std::min(next.load(), n);
}

// Threads that do nothing but help with pieces, for files counted outside a
// job's pool (the piece check, tests): `threads` of them, started as the pool
// starts its own and serving `helpers()` until this goes away.
class PieceCrew {
public:
    explicit PieceCrew(unsigned threads, const PoolOptions& options = {});
    ~PieceCrew();
    PieceCrew(const PieceCrew&) = delete;
    PieceCrew& operator=(const PieceCrew&) = delete;

    PieceHelpers* helpers() { return &helpers_; }
    unsigned size() const { return crew_.size(); }

private:
    PieceHelpers helpers_;
    Crew crew_;
};

// countInPieces with `layout.threads - 1` helpers of a PieceCrew of its own.
std::optional<LineCounts> countInPiecesOnThreads(const PositionalReader& reader, std::uint64_t size,
                                                 PieceLayout layout);

}  // namespace kwelt
