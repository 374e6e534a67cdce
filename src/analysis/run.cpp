#include "analysis/run.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "count/CVornAnalyze.h"

namespace kwelt {

namespace {

// A large file may take the run's threads as pieces: -j 1 reads every file in one go.
void countOne(CVornAnalyze& analyzer, unsigned jobs, const std::string& path, PathKind kind,
              LineCounts& counts, platform::OpenStatus& status) {
    analyzer.SetPieceThreads(jobs);
    analyzer.SetFileName(path.c_str());
    analyzer.SetListedAsRegularFile(kind == PathKind::regularFile);
    counts = analyzer.Analyze();
    status = analyzer.LastStatus();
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
    Pipeline(RunResult& r, std::mutex& mutex, const std::atomic<bool>* stop, unsigned jobs)
        : r_(r), mutex_(mutex), jobs_(jobs), stopFlag_(stop) {}

    void add(std::string&& path, PathKind kind) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The path last: a row exists for the workers once its path is in, so an
        // append that fails part-way leaves nothing a worker could take.
        r_.counts.emplace_back();
        r_.statuses.push_back(platform::OpenStatus::ok);
        done_.push_back(0);
        kinds_.push_back(kind);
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
        PathKind kind = PathKind::unknown;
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
            r_.paths.readNext(taking_);
            path.assign(taking_.path);
            kind = kinds_[row];
            lock.unlock();
            countOne(analyzer, jobs_, path, kind, counts, status);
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
    unsigned jobs_;
    std::condition_variable workAvailable_;
    std::vector<char> done_;
    std::vector<PathKind> kinds_;  // of each row, as the source told
    PathList::Cursor taking_;      // rows are taken in order: at next_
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
    const std::size_t n = paths.size();
    r.counts.assign(n, LineCounts{});
    r.statuses.assign(n, platform::OpenStatus::ok);
    // Counted from the list as given, which the workers read side by side;
    // the result holds the paths compactly once they are counted.
    const std::size_t counted = runRows<CVornAnalyze>(
        n, options,
        [&r, &paths, jobs = options.jobsWanted()](std::size_t i, CVornAnalyze& analyzer) {
            countOne(analyzer, jobs, paths[i], PathKind::unknown, r.counts[i], r.statuses[i]);
        });
    if (counted < n) {
        r.stopped = true;
        paths.resize(counted);
        r.counts.resize(counted);
        r.statuses.resize(counted);
    }
    r.paths = PathList(paths);
    return sumUp(std::move(r));
}

RunResult runAnalysisFrom(const PathSource& source, const RunOptions& options) {
    RunResult r;
    Finish finish;
    Pipeline pipeline(r, finish.mutex, options.stop, options.jobsWanted());
    auto worker = [&] {
        pipeline.work();
        finish.workerDone();
    };
    Crew crew(options.jobsWanted(), worker, options, [&] { pipeline.stop(); });

    if (crew.size() == 0) {
        // Not one worker could be started: the calling thread reads the folders
        // first and then counts alone.
        std::vector<std::string> paths;
        source([&](std::string&& path) { paths.push_back(std::move(path)); });
        RunOptions alone = options;
        alone.jobs = 1;
        return runAnalysis(std::move(paths), alone);
    }

    source([&](std::string&& path, PathKind kind) { pipeline.add(std::move(path), kind); });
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
    if (options.stopAsked() && pipeline.taken() < r.paths.size()) {
        // The rows no worker took were never counted; the list is cut there.
        // A stop that came once every row was taken changes nothing.
        const std::size_t counted = pipeline.taken();
        r.stopped = true;
        r.paths.truncate(counted);
        r.counts.resize(counted);
        r.statuses.resize(counted);
    }
    return sumUp(std::move(r));
}

}  // namespace kwelt
