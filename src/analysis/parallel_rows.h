// Filling a table's rows on several threads: row i is computed by work(i,
// worker), each thread with a Worker of its own (its buffers, its classifier),
// rows taken in order from a shared index. A row only writes its own slot, so
// the order of rows never depends on the number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kwelt {

// `progress` (may be empty) is called on the calling thread before row i is
// computed, with i and n, and not at all when n is 0; with several threads,
// "before row i" means once rows 0..i-1 are all done. `jobs` 0 means one
// thread per core.
template <class Worker, class Work>
void fillRows(std::size_t n, unsigned jobs,
              const std::function<void(std::size_t, std::size_t)>& progress, Work work) {
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    if (jobs > n) jobs = static_cast<unsigned>(n);
    if (jobs <= 1) {
        Worker worker;
        for (std::size_t i = 0; i < n; ++i) {
            if (progress) progress(i, n);
            work(i, worker);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::vector<std::atomic<bool>> done(n);
    std::mutex mutex;
    std::condition_variable changed;
    unsigned finishedThreads = 0;

    auto run = [&] {
        Worker worker;
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            work(i, worker);
            done[i].store(true, std::memory_order_release);
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++finishedThreads;
        changed.notify_one();
    };

    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(run);

    if (progress) {
        std::size_t frontier = 0;  // rows [0, frontier) are done
        progress(0, n);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (frontier < n && done[frontier].load(std::memory_order_acquire)) {
                ++frontier;
                if (frontier < n) {
                    lock.unlock();
                    progress(frontier, n);
                    lock.lock();
                }
            }
            if (finishedThreads == jobs) break;
            // Threads do not wake this one per row (a system call each, for
            // tens of thousands of small files); a few polls a second keep a
            // progress display current, and the last thread to finish wakes it.
            changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    for (auto& t : threads) t.join();
}

}  // namespace kwelt
