#include "analysis/run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "count/CVornAnalyze.h"

namespace kwelt {

namespace {

// How a run's analyzers count: a large file in pieces on the run's threads
// that have run out of files (-j 1 reads every file in one go), and a stop
// seen at the next block of the file being read, so that a stop during a
// large file does not wait for its end.
struct Counting {
    const std::atomic<bool>* stop = nullptr;
    unsigned jobs = 1;
    PieceHelpers helpers;
    // The first row left unfinished by the stop; the rows are cut there.
    std::atomic<std::size_t> firstStopped{static_cast<std::size_t>(-1)};

    explicit Counting(const RunOptions& options) : stop(options.stop), jobs(options.jobsWanted()) {}

    PieceHelpers* pieceHelpers() { return jobs > 1 ? &helpers : nullptr; }

    void countOne(CVornAnalyze& analyzer, std::size_t row, const std::string& path, PathKind kind,
                  LineCounts& counts, platform::OpenStatus& status) {
        analyzer.SetPieceHelpers(pieceHelpers(), jobs);
        analyzer.SetStop(stop);
        analyzer.SetFileName(path.c_str());
        analyzer.SetListedAsRegularFile(kind == PathKind::regularFile);
        counts = analyzer.Analyze();
        status = analyzer.LastStatus();
        if (analyzer.Stopped()) {
            std::size_t now = firstStopped.load();
            while (row < now && !firstStopped.compare_exchange_weak(now, row)) {
            }
        }
    }

    // Where a stopped run's rows end: before the first row left unfinished,
    // and no later than `counted`.
    std::size_t cut(std::size_t counted) const { return std::min(counted, firstStopped.load()); }
};

// ---- paths that arrive while the run goes on -------------------------------------

// The rows of a streamed run, grown by the source on the calling thread while
// workers take them in order. The rows are the result's own vectors, so
// nothing is held twice or moved at the end; since an append may move them,
// every access is made under the one lock, and a worker counts from its own
// copy of the path. A worker hands in a row's counts when it takes the next
// row, so a file costs one lock and the critical sections stay a few copies.
class Pipeline {
public:
    // A set `stop` flag is seen as stop(): workers leave the row they hold.
    Pipeline(RunResult& r, std::mutex& mutex, Counting& counting)
        : r_(r), mutex_(mutex), counting_(counting), stopFlag_(counting.stop) {}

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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            workAvailable_.notify_all();
        }
        counting_.helpers.close();
    }

    // One worker's side: counts row after row until none is left, then helps
    // with the pieces of the files the others still count.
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
            counting_.countOne(analyzer, row, path, kind, counts, status);
            lock.lock();
        }
        lock.unlock();
        counting_.helpers.serve();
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
    Counting& counting_;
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
    Counting counting(options);
    const std::size_t counted = counting.cut(runRows<CVornAnalyze>(
        n, options,
        [&](std::size_t i, CVornAnalyze& analyzer) {
            counting.countOne(analyzer, i, paths[i], PathKind::unknown, r.counts[i], r.statuses[i]);
        },
        counting.pieceHelpers()));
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
    Counting counting(options);
    Pipeline pipeline(r, finish.mutex, counting);
    auto worker = [&] {
        pipeline.work();
        finish.workerDone();
    };
    Crew crew(options.jobsWanted(), worker, options, [&] { pipeline.stop(); });
    counting.helpers.setMembers(crew.size());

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
    const std::size_t counted = counting.cut(pipeline.taken());
    if (options.stopAsked() && counted < r.paths.size()) {
        // The rows no worker took were never counted, nor was the rest of a
        // row a worker left for the stop; the list is cut there. A stop that
        // came once every row was counted changes nothing.
        r.stopped = true;
        r.paths.truncate(counted);
        r.counts.resize(counted);
        r.statuses.resize(counted);
    }
    return sumUp(std::move(r));
}

}  // namespace kwelt
