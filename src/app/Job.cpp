#include "app/Job.h"

#include <system_error>

namespace kwelt {

JobRunner::JobRunner(QObject* parent) : QObject(parent) {
    // A few times a second keeps a gauge current without flooding the window.
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, &JobRunner::poll);
}

JobRunner::~JobRunner() {
    if (thread_.joinable()) thread_.join();
}

bool JobRunner::start(const std::atomic<bool>* stop, std::function<void(JobControl&)> work,
                      std::function<void(std::size_t, std::size_t)> progress,
                      std::function<void(std::exception_ptr)> done) {
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    control_.stop = stop;
    control_.done = 0;
    control_.total = 0;
    control_.counting = false;
    shownDone_ = shownTotal_ = 0;
    workDone_ = false;
    failure_ = nullptr;
    progress_ = std::move(progress);
    done_ = std::move(done);
    running_ = true;
    auto body = [this, work = std::move(work)] {
        try {
            work(control_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        workDone_.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, &JobRunner::end, Qt::QueuedConnection);
    };
    try {
        thread_ = std::thread(body);
    } catch (const std::system_error&) {
        // No thread to be had: the work is done here, the window waits.
        body();
    }
    timer_.start();
    return true;
}

void JobRunner::poll() {
    if (!running_ || !progress_ || !control_.counting.load(std::memory_order_acquire)) return;
    const std::size_t done = control_.done.load(std::memory_order_relaxed);
    const std::size_t total = control_.total.load(std::memory_order_relaxed);
    if (done == shownDone_ && total == shownTotal_) return;
    shownDone_ = done;
    shownTotal_ = total;
    progress_(done, total);
}

void JobRunner::end() {
    if (!running_ || !workDone_.load(std::memory_order_acquire)) return;
    if (thread_.joinable()) thread_.join();
    timer_.stop();
    running_ = false;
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
    timer_.stop();
    running_ = false;
    done_ = nullptr;
    progress_ = nullptr;
}

}  // namespace kwelt
