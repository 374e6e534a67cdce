#include "analysis/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "count/CVornAnalyze.h"

namespace kwelt {

namespace {

using Progress = std::function<void(std::size_t i, std::size_t n)>;

void countOne(CVornAnalyze& analyzer, const std::string& path, LineCounts& counts,
              platform::OpenStatus& status) {
    analyzer.SetFileName(path.c_str());
    counts = analyzer.Analyze();
    status = analyzer.LastStatus();
}

void runSequential(RunResult& r, const RunOptions& options) {
    CVornAnalyze analyzer;
    const std::size_t n = r.paths.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (options.progress) options.progress(i, n);
        countOne(analyzer, r.paths[i], r.counts[i], r.statuses[i]);
    }
}

unsigned jobsWanted(const RunOptions& options) {
    return options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
}

// The worker threads of one run. However the calling thread leaves (a
// progress callback or a path source may throw), they are told to stop
// taking files and joined before the state they share goes away.
class Crew {
public:
    // Starts up to `wanted` threads running `work`. Where the system refuses
    // one, the run makes do with those already started, possibly none.
    Crew(unsigned wanted, const std::function<void()>& work, const RunOptions& options,
         std::function<void()> stop)
        : stop_(std::move(stop)) {
        threads_.reserve(wanted);
        for (unsigned t = 0; t < wanted; ++t) {
            try {
                std::thread thread = options.startThread ? options.startThread(work) : std::thread(work);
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
    ~Crew() {
        if (!threads_.empty() && threads_.front().joinable()) stop_();
        join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }

    void join() {
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }

private:
    std::function<void()> stop_;
    std::vector<std::thread> threads_;
};

// What the calling thread waits for: workers that have run out of files.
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
template <class IsDone>
void reportProgress(std::size_t n, const IsDone& isDone, const Progress& progress,
                    Finish& finish, unsigned workers) {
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
        // Workers do not wake this thread per file (a system call each, for
        // tens of thousands of small files); a few polls a second keep the
        // progress display current, and the last worker to finish wakes it.
        finish.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

// ---- a ready path list -----------------------------------------------------------

// Workers take files in path-list order from a shared index; each has an
// analyzer of its own. Results land in their row, so the order never changes.
void runParallel(RunResult& r, const RunOptions& options, unsigned jobs) {
    const std::size_t n = r.paths.size();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> done(n);
    Finish finish;

    auto worker = [&] {
        CVornAnalyze analyzer;
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            countOne(analyzer, r.paths[i], r.counts[i], r.statuses[i]);
            done[i].store(true, std::memory_order_release);
        }
        finish.workerDone();
    };
    Crew crew(jobs, worker, options, [&] { stop.store(true); });
    if (crew.size() == 0) {
        runSequential(r, options);
        return;
    }
    if (options.progress) {
        reportProgress(
            n, [&](std::size_t i) { return done[i].load(std::memory_order_acquire); },
            options.progress, finish, crew.size());
    }
    crew.join();
}

// ---- paths that arrive while the run goes on -------------------------------------

struct Row {
    explicit Row(std::string&& p) : path(std::move(p)) {}
    std::string path;
    LineCounts counts;
    platform::OpenStatus status = platform::OpenStatus::ok;
    std::atomic<bool> done{false};
};

// The rows of a streamed run. The source appends on the calling thread while
// workers take rows in order. A deque never moves a row once it is in, so a
// worker counts into its row without holding the lock; only finding the row
// (the deque's index may be reallocated by an append) happens under it.
class Pipeline {
public:
    explicit Pipeline(std::mutex& mutex) : mutex_(mutex) {}

    void add(std::string&& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_.emplace_back(std::move(path));
        if (idle_ > 0) workAvailable_.notify_one();
    }

    // No more rows will come; workers end once they have taken every row.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        workAvailable_.notify_all();
    }

    // Workers stop taking rows (the run is being abandoned).
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        workAvailable_.notify_all();
    }

    // The next row to count, or null when there is none left to take.
    Row* take() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stopped_) return nullptr;
            if (next_ < rows_.size()) return &rows_[next_++];
            if (closed_) return nullptr;
            ++idle_;
            workAvailable_.wait(lock);
            --idle_;
        }
    }

    // With the mutex held, or once the workers are joined.
    std::size_t size() const { return rows_.size(); }
    bool done(std::size_t i) const { return rows_[i].done.load(std::memory_order_acquire); }

    // Moves the rows into `r`, freeing the deque as it goes, so the rows are
    // not held twice. Only once the workers are joined.
    void moveInto(RunResult& r) {
        const std::size_t n = rows_.size();
        r.paths.reserve(n);
        r.counts.reserve(n);
        r.statuses.reserve(n);
        while (!rows_.empty()) {
            Row& row = rows_.front();
            r.paths.push_back(std::move(row.path));
            r.counts.push_back(row.counts);
            r.statuses.push_back(row.status);
            rows_.pop_front();
        }
    }

private:
    std::mutex& mutex_;
    std::condition_variable workAvailable_;
    std::deque<Row> rows_;
    std::size_t next_ = 0;
    unsigned idle_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
};

RunResult sumUp(RunResult r) {
    for (const LineCounts& c : r.counts) r.sums += c;
    return r;
}

}  // namespace

RunResult runAnalysis(std::vector<std::string> paths, const RunOptions& options) {
    RunResult r;
    r.paths = std::move(paths);
    const std::size_t n = r.paths.size();
    r.counts.assign(n, LineCounts{});
    r.statuses.assign(n, platform::OpenStatus::ok);

    unsigned jobs = jobsWanted(options);
    if (jobs > n) jobs = static_cast<unsigned>(n);
    if (jobs <= 1) {
        runSequential(r, options);
    } else {
        runParallel(r, options, jobs);
    }
    return sumUp(std::move(r));
}

RunResult runAnalysisFrom(const PathSource& source, const RunOptions& options) {
    Finish finish;
    Pipeline pipeline(finish.mutex);
    auto worker = [&] {
        CVornAnalyze analyzer;
        while (Row* row = pipeline.take()) {
            countOne(analyzer, row->path, row->counts, row->status);
            row->done.store(true, std::memory_order_release);
        }
        finish.workerDone();
    };
    Crew crew(jobsWanted(options), worker, options, [&] { pipeline.stop(); });

    if (crew.size() == 0) {
        // Not one worker could be started: the calling thread reads the folders
        // first and then counts alone.
        std::vector<std::string> paths;
        source([&](std::string&& path) { paths.push_back(std::move(path)); });
        RunOptions alone = options;
        alone.jobs = 1;
        return runAnalysis(std::move(paths), alone);
    }

    source([&](std::string&& path) { pipeline.add(std::move(path)); });
    pipeline.close();
    if (options.progress) {
        std::size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(finish.mutex);
            n = pipeline.size();
        }
        reportProgress(
            n, [&](std::size_t i) { return pipeline.done(i); }, options.progress, finish,
            crew.size());
    }
    crew.join();

    RunResult r;
    pipeline.moveInto(r);
    return sumUp(std::move(r));
}

}  // namespace kwelt
