#include "analysis/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
void reportProgress(std::size_t n, const IsDone& isDone, const Progress& progress, Finish& finish,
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
        // Workers do not wake this thread per file (a system call each, for
        // tens of thousands of small files); a few polls a second keep the
        // progress display current, and the last worker to finish wakes it.
        finish.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

// ---- a ready path list -----------------------------------------------------------

// Workers take files in path-list order from a shared index; each has an
// analyzer of its own. Results land in their row, so the order never changes.
// A stop lets every worker finish the file it holds and take no other; since
// files are handed out in order, those taken form a prefix, all counted.
// Returns how many files were counted.
std::size_t runParallel(RunResult& r, const RunOptions& options, unsigned jobs) {
    const std::size_t n = r.paths.size();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> done(n);
    Finish finish;

    auto worker = [&] {
        CVornAnalyze analyzer;
        while (!stop.load(std::memory_order_relaxed) && !stopAsked(options)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            countOne(analyzer, r.paths[i], r.counts[i], r.statuses[i]);
            done[i].store(true, std::memory_order_release);
        }
        finish.workerDone();
    };
    Crew crew(jobs, worker, options, [&] { stop.store(true); });
    if (crew.size() == 0) return runSequential(r, options);
    if (options.progress) {
        reportProgress(
            n, [&](std::size_t i) { return done[i].load(std::memory_order_acquire); },
            options.progress, finish, crew.size());
    }
    crew.join();
    // Each worker adds at most one to `next` after its last file.
    return std::min(next.load(), n);
}

// ---- paths that arrive while the run goes on -------------------------------------

// The rows of a streamed run, grown by the source on the calling thread while
// workers take them in order. The rows are the result's own vectors, so
// nothing is held twice or moved at the end; since an append may move them,
// every access is made under the one lock, and a worker counts from its own
// copy of the path. A worker hands in a row's counts when it takes the next
// row, so a file costs one lock and the critical sections stay a few copies.
class Pipeline {
public:
    // A set `stop` flag is seen as stop(): workers finish the row they hold.
    Pipeline(RunResult& r, std::mutex& mutex, const std::atomic<bool>* stop)
        : r_(r), mutex_(mutex), stopFlag_(stop) {}

    void add(std::string&& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The path last: a row exists for the workers once its path is in, so an
        // append that fails part-way leaves nothing a worker could take.
        r_.counts.emplace_back();
        r_.statuses.push_back(platform::OpenStatus::ok);
        done_.push_back(0);
        r_.paths.push_back(std::move(path));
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

    // One worker's side: counts row after row until none is left.
    void work() {
        CVornAnalyze analyzer;
        std::string path;
        LineCounts counts;
        platform::OpenStatus status = platform::OpenStatus::ok;
        std::size_t row = kNoRow;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (row != kNoRow) {
                r_.counts[row] = counts;
                r_.statuses[row] = status;
                done_[row] = 1;
            }
            while (!stopped_ && next_ == r_.paths.size() && !closed_) {
                ++idle_;
                workAvailable_.wait(lock);
                --idle_;
            }
            if (stopped_ || next_ == r_.paths.size() || stopAsked()) break;
            row = next_++;
            path.assign(r_.paths[row]);
            lock.unlock();
            countOne(analyzer, path, counts, status);
            lock.lock();
        }
    }

    // With the mutex held.
    std::size_t size() const { return r_.paths.size(); }
    // Rows handed to a worker; once the workers are done, every one of them
    // is counted, and they are a prefix of the rows.
    std::size_t taken() const { return next_; }
    bool done(std::size_t i) const { return done_[i] != 0; }

private:
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

    bool stopAsked() const {
        return stopFlag_ != nullptr && stopFlag_->load(std::memory_order_relaxed);
    }

    RunResult& r_;
    std::mutex& mutex_;
    std::condition_variable workAvailable_;
    std::vector<char> done_;
    std::size_t next_ = 0;
    unsigned idle_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
    const std::atomic<bool>* stopFlag_;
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
    const std::size_t counted =
        jobs <= 1 ? runSequential(r, options) : runParallel(r, options, jobs);
    if (counted < n) {
        r.stopped = true;
        r.paths.resize(counted);
        r.counts.resize(counted);
        r.statuses.resize(counted);
    }
    return sumUp(std::move(r));
}

RunResult runAnalysisFrom(const PathSource& source, const RunOptions& options) {
    RunResult r;
    Finish finish;
    Pipeline pipeline(r, finish.mutex, options.stop);
    auto worker = [&] {
        pipeline.work();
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
    if (stopAsked(options) && pipeline.taken() < r.paths.size()) {
        // The rows no worker took were never counted; the list is cut there.
        // A stop that came once every row was taken changes nothing.
        const std::size_t counted = pipeline.taken();
        r.stopped = true;
        r.paths.resize(counted);
        r.counts.resize(counted);
        r.statuses.resize(counted);
    }
    return sumUp(std::move(r));
}

}  // namespace kwelt
