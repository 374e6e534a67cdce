// Long work off the window's thread: one job at a time runs on a thread of its
// own while the window keeps painting and taking the progress window's
// "中止"; its progress and its end come back to the window's thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace kwelt {

// What a running job shares with the window: the stop it reads between files
// and the progress it reports (read a few times a second by the window, so a
// job of 200,000 small files does not post 200,000 events).
struct JobControl {
    const std::atomic<bool>* stop = nullptr;
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> counting{false};  // the total is known

    void report(std::size_t i, std::size_t n) {
        done.store(i, std::memory_order_relaxed);
        total.store(n, std::memory_order_relaxed);
        counting.store(true, std::memory_order_release);
    }
};

class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject* parent = nullptr);
    // A job still running is stopped and waited for.
    ~JobRunner() override;

    bool running() const { return running_; }

    // Runs `work` on a thread of its own, reading `stop` (which the caller
    // owns, e.g. the progress window's). `progress` is called on the window's
    // thread while the work goes on, whenever what it reported changed;
    // `done` once it has ended, with what it threw, if anything. A job asked
    // for while one runs is refused (false).
    bool start(const std::atomic<bool>* stop, std::function<void(JobControl&)> work,
               std::function<void(std::size_t done, std::size_t total)> progress,
               std::function<void(std::exception_ptr failure)> done);

    // Stops the running job (if any) and waits for its end; its `done` is not
    // called. For the window's close.
    void abandon(std::atomic<bool>& stop);

signals:
    // After a job's `done` has been called.
    void finished();

private:
    void poll();
    void end();

    bool running_ = false;
    std::thread thread_;
    JobControl control_;
    std::atomic<bool> workDone_{false};
    std::exception_ptr failure_;
    QTimer timer_;
    std::size_t shownDone_ = 0, shownTotal_ = 0;
    std::function<void(std::size_t, std::size_t)> progress_;
    std::function<void(std::exception_ptr)> done_;
};

}  // namespace kwelt
