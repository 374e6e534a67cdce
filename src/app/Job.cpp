/*
 * Runs one job at a time on a thread of its own and brings its progress and its end back through
 * queued calls to the runner. start() sets up the control, the callbacks and the flags before the
 * thread begins; end() joins the thread before it passes on what the work threw.
 */
#include "app/Job.h"

#include <system_error>

namespace kwelt {

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner() {
    if (thread_.joinable()) thread_.join();
}

bool JobRunner::start(const std::atomic<bool>* stop, std::function<void(JobControl&)> work,
                      std::function<void(std::size_t, std::size_t, JobUnit)> progress,
                      std::function<void(std::exception_ptr)> done) {
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    control_ = std::make_unique<JobControl>();
    control_->stop = stop;
    control_->pause = pause;
    control_->post = [this](std::size_t i, std::size_t n, JobUnit unit) {
        QMetaObject::invokeMethod(
            this,
            [this, i, n, unit] {
                // A report still queued when abandon() ends the job finds running_ false and is
                // dropped.
                if (running_ && progress_) progress_(i, n, unit);
            },
            Qt::QueuedConnection);
    };
    workDone_ = false;
    failure_ = nullptr;
    progress_ = std::move(progress);
    done_ = std::move(done);
    running_ = true;
    auto body = [this, work = std::move(work)] {
        try {
            work(*control_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        workDone_.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, &JobRunner::end, Qt::QueuedConnection);
    };
    try {
        // The thread gets a copy of body, so body is still whole for the call in the catch.
        thread_ = std::thread(body);
    } catch (const std::system_error&) {
        // No thread to be had: the work is done here, the window waits.
        body();
    }
    return true;
}

void JobRunner::end() {
    // The end queued by an abandoned job may arrive late: running_ is false then, or workDone_ is,
    // while a newer job works.
    if (!running_ || !workDone_.load(std::memory_order_acquire)) return;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    // Moved out and running_ cleared first, so that done may start the next job.
    auto done = std::move(done_);
    done_ = nullptr;
    progress_ = nullptr;
    if (done) done(failure_);
    emit finished();
}

void JobRunner::abandon(std::atomic<bool>& stop) {
    if (!running_) return;
    stop = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    done_ = nullptr;
    progress_ = nullptr;
}

void startOrRun(const JobStarter& startJob, bool collecting, std::function<void(JobControl&)> work,
                std::function<void(std::exception_ptr)> done) {
    if (startJob) {
        startJob(collecting, std::move(work), std::move(done));
        return;
    }
    std::atomic<bool> stop{false};
    JobControl control;
    control.stop = &stop;
    // What work throws here goes straight to the caller, and done is not called.
    work(control);
    done(nullptr);
}

}  // namespace kwelt
