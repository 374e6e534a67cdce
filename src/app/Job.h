// Long work off the window's thread: one job at a time runs on a thread of its
// own while the window keeps painting and taking the progress window's
// "中止"; its progress and its end come back to the window's thread.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "analysis/worker_pool.h"

namespace kwelt {

// What the (i, n) a job reports counts, so that the progress window names it.
enum class JobUnit { files, commits };

// What a running job shares with the window: the stop it reads between files
// and the progress it reports. Progress reaches the window when the gauge's
// percentage changes (every value is shown, as a user watching a short run
// expects) and otherwise a few times a second, so a job of 200,000 small
// files posts a few hundred events, not 200,000.
struct JobControl {
    const std::atomic<bool>* stop = nullptr;
    // Hands (i, n) to the window's thread; set by the runner.
    std::function<void(std::size_t i, std::size_t n, JobUnit unit)> post;
    // What the following reports count; set on the job's thread.
    JobUnit unit = JobUnit::files;

    // Tests hold a job at a chosen point here (on the job's thread): with i and
    // n before row i of n, with i and 0 when the i-th file has been listed.
    std::function<void(std::size_t i, std::size_t n)> pause;

    // On the job's thread, before row i of n.
    void report(std::size_t i, std::size_t n) {
        const std::size_t percent = n == 0 ? 0 : i * 100 / n;
        const auto now = std::chrono::steady_clock::now();
        if (post && (percent != lastPercent_ || n != lastTotal_ || unit != lastUnit_ ||
                     now - lastPost_ >= kEvery)) {
            lastPercent_ = percent;
            lastTotal_ = n;
            lastUnit_ = unit;
            lastPost_ = now;
            post(i, n, unit);
        }
        if (pause) pause(i, n);
    }
    void listed(std::size_t i) {
        if (pause) pause(i, 0);
    }

    // How the job runs on the worker pool: `jobs` at once, reading this
    // job's stop and reporting to it. The control must outlive the run.
    PoolOptions poolOptions(unsigned jobs) {
        PoolOptions options;
        options.jobs = jobs;
        options.stop = stop;
        options.progress = [this](std::size_t i, std::size_t n) { report(i, n); };
        return options;
    }

private:
    static constexpr std::chrono::milliseconds kEvery{100};
    std::size_t lastPercent_ = static_cast<std::size_t>(-1);
    std::size_t lastTotal_ = 0;
    JobUnit lastUnit_ = JobUnit::files;
    std::chrono::steady_clock::time_point lastPost_{};
};

class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject* parent = nullptr);
    // A job still running is stopped and waited for.
    ~JobRunner() override;

    bool running() const { return running_; }
    // The stop the running job reads (null when none runs); for tests that
    // hold a job until it is told to stop.
    const std::atomic<bool>* stopFlag() const {
        return running_ && control_ ? control_->stop : nullptr;
    }
    // Given to every job's JobControl::pause; for tests.
    std::function<void(std::size_t i, std::size_t n)> pause;

    // Runs `work` on a thread of its own, reading `stop` (which the caller
    // owns, e.g. the progress window's). `progress` is called on the window's
    // thread while the work goes on, with what it reported (JobControl);
    // `done` once it has ended, with what it threw, if anything. A job asked
    // for while one runs is refused (false).
    bool start(const std::atomic<bool>* stop, std::function<void(JobControl&)> work,
               std::function<void(std::size_t done, std::size_t total, JobUnit unit)> progress,
               std::function<void(std::exception_ptr failure)> done);

    // Stops the running job (if any) and waits for its end; its `done` is not
    // called. For the window's close.
    void abandon(std::atomic<bool>& stop);

signals:
    // After a job's `done` has been called.
    void finished();

private:
    void end();

    bool running_ = false;
    std::thread thread_;
    std::unique_ptr<JobControl> control_;
    std::atomic<bool> workDone_{false};
    std::exception_ptr failure_;
    std::function<void(std::size_t, std::size_t, JobUnit)> progress_;
    std::function<void(std::exception_ptr)> done_;
};

// How a page has long work started off the window's thread: the main
// window's startJob (with its progress window and "中止").
using JobStarter = std::function<bool(bool collecting, std::function<void(JobControl&)> work,
                                      std::function<void(std::exception_ptr)> done)>;

// Starts the work through `startJob`; without one (a page on its own, as
// tests make it), does the work and its end here.
void startOrRun(const JobStarter& startJob, bool collecting, std::function<void(JobControl&)> work,
                std::function<void(std::exception_ptr)> done);

}  // namespace kwelt
