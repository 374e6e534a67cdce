#include "analysis/run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "count/CVornAnalyze.h"

namespace kwelt {

namespace {

void countOne(CVornAnalyze& analyzer, const std::string& path, LineCounts& counts,
              platform::OpenStatus& status) {
    analyzer.SetFileName(path.c_str());
    counts = analyzer.Analyze();
    status = analyzer.LastStatus();
}

bool stopAsked(const RunOptions& options) {
    return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
}

// Returns how many files were counted: n, or fewer when the run was stopped.
std::size_t runSequential(RunResult& r, const RunOptions& options) {
    CVornAnalyze analyzer;
    const std::size_t n = r.paths.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (options.progress) options.progress(i, n);
        if (stopAsked(options)) return i;
        countOne(analyzer, r.paths[i], r.counts[i], r.statuses[i]);
    }
    return n;
}

// Workers take files in path-list order from a shared index; each has an
// analyzer of its own. Results land in their row, so the order never changes.
// Progress is reported on the calling thread as the finished prefix grows.
// A stop lets every worker finish the file it holds and take no other; since
// files are handed out in order, those taken form a prefix, all counted.
std::size_t runParallel(RunResult& r, const RunOptions& options, unsigned jobs) {
    const std::size_t n = r.paths.size();
    std::atomic<std::size_t> next{0};
    std::vector<std::atomic<bool>> done(n);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finishedWorkers = 0;

    auto worker = [&] {
        CVornAnalyze analyzer;
        for (;;) {
            if (stopAsked(options)) break;
            std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            countOne(analyzer, r.paths[i], r.counts[i], r.statuses[i]);
            done[i].store(true, std::memory_order_release);
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++finishedWorkers;
        changed.notify_one();
    };

    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);

    // Each worker adds at most one to `next` after its last file.
    auto taken = [&] { return std::min(next.load(), n); };
    if (!options.progress) {
        for (auto& t : threads) t.join();
        return taken();
    }
    std::size_t frontier = 0;  // files [0, frontier) are done
    options.progress(0, n);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        while (frontier < n && done[frontier].load(std::memory_order_acquire)) {
            ++frontier;
            if (frontier < n) {
                lock.unlock();
                options.progress(frontier, n);
                lock.lock();
            }
        }
        if (finishedWorkers == jobs) break;
        // Workers do not wake this thread per file (a system call each, for
        // tens of thousands of small files); a few polls a second keep the
        // progress display current, and the last worker to finish wakes it.
        changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    lock.unlock();
    for (auto& t : threads) t.join();
    return taken();
}

}  // namespace

RunResult runAnalysis(std::vector<std::string> paths, const RunOptions& options) {
    RunResult r;
    r.paths = std::move(paths);
    const std::size_t n = r.paths.size();
    r.counts.assign(n, LineCounts{});
    r.statuses.assign(n, platform::OpenStatus::ok);

    unsigned jobs = options.jobs;
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    if (jobs > n) jobs = static_cast<unsigned>(n);
    const std::size_t counted =
        jobs <= 1 ? runSequential(r, options) : runParallel(r, options, jobs);
    if (counted < n) {
        r.stopped = true;
        r.paths.resize(counted);
        r.counts.resize(counted);
        r.statuses.resize(counted);
    }
    for (const LineCounts& c : r.counts) r.sums += c;
    return r;
}

}  // namespace kwelt
