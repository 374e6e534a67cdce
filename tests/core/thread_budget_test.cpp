// -j N is N threads at work, whatever the files' sizes: the pieces of a large
// file are counted by the run's own threads that have run out of files, never
// by threads of their own. And a stop reaches a file while it is read, in
// pieces or in one go, so the run ends without giving a row it did not finish.
//
// Every thread the process starts goes through pthread_create, which this
// program puts itself in front of: a run's threads are counted however they
// are started, and the bounds below hold whatever the schedule.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/run.h"
#include "analysis/worker_pool.h"
#include "count/line_classifier.h"
#include "count/piece_count.h"
#include "support/files.h"
#include "support/memory_reader.h"

namespace {

// Threads started while `watching`, and the most of them running at once.
std::atomic<bool> watching{false};
std::atomic<int> started{0};
std::atomic<int> running{0};
std::atomic<int> mostRunning{0};

struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* runCounted(void* p) {
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    const int now = running.fetch_add(1) + 1;
    int most = mostRunning.load();
    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
    }
    void* result = start.routine(start.argument);
    running.fetch_sub(1);
    return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!watching.load()) return real(thread, attributes, routine, argument);
    started.fetch_add(1);
    auto* start = new Start{routine, argument};
    const int result = real(thread, attributes, runCounted, start);
    if (result != 0) delete start;
    return result;
}

namespace kwelt {
namespace {

using test::TempTree;

// The threads a piece of work starts: how many, and the most at work at once.
struct Threads {
    int started = 0;
    int mostRunning = 0;
};

template <class Work>
Threads threadsOf(Work&& work) {
    started = 0;
    mostRunning = 0;
    watching = true;
    work();
    watching = false;
    return {started.load(), mostRunning.load()};
}

// Above the size from which a run counts a file in pieces, with comments and
// strings that run over many lines, so that pieces start inside them.
std::string largeSource(int seed) {
    std::string block;
    for (int k = 0; k < 40; ++k) {
        block += (k + seed) % 9 == 0   ? "/* a comment\n   over lines */\n"
                 : (k + seed) % 7 == 0 ? "s = \"text;\n"
                 : (k + seed) % 5 == 0 ? "#define X 1\n"
                 : (k + seed) % 3 == 0 ? "\n"
                                       : "int value = 1; // note\n";
    }
    std::string text;
    const std::size_t size = PieceLayout{}.fromSize + (std::size_t{1} << 20);
    text.reserve(size + block.size());
    while (text.size() < size) text += block;
    return text;
}

class ThreadBudget : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempTree("kwelt-threads");
        for (int i = 0; i < 2; ++i) {
            const std::string path = *dir_ / ("large" + std::to_string(i) + ".c");
            const std::string text = largeSource(i);
            test::writeAll(path, text);
            large_.push_back(path);
            counts_.push_back(countBytes(text.data(), text.size()));
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static TempTree* dir_;
    static std::vector<std::string> large_;
    static std::vector<LineCounts> counts_;
};

TempTree* ThreadBudget::dir_ = nullptr;
std::vector<std::string> ThreadBudget::large_;
std::vector<LineCounts> ThreadBudget::counts_;

// Both ways a run takes its files, each with `jobs` threads.
RunResult runOver(bool streamed, const std::vector<std::string>& paths, unsigned jobs) {
    RunOptions options;
    options.jobs = jobs;
    if (!streamed) return runAnalysis(paths, options);
    return runAnalysisFrom(
        [&](const PathSink& sink) {
            for (const std::string& p : paths) sink(std::string(p));
        },
        options);
}

TEST_F(ThreadBudget, LargeFilesNeverTakeMoreThreadsThanTheJobs) {
    struct Case {
        std::vector<std::string> files;
        unsigned jobs;
    };
    const Case cases[] = {
        {{large_[0], large_[1], large_[0]}, 2},  // more large files than jobs
        {{large_[0]}, 3},                        // more jobs than files
        {{large_[1]}, 1},  // one job: a streamed run's one worker beside the listing
    };
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            RunResult result;
            const Threads threads = threadsOf([&] { result = runOver(streamed, c.files, c.jobs); });
            const std::string what = std::to_string(c.files.size()) + " files, -j " +
                                     std::to_string(c.jobs) + (streamed ? ", streamed" : "");
            EXPECT_LE(threads.started, static_cast<int>(c.jobs)) << what;
            EXPECT_LE(threads.mostRunning, static_cast<int>(c.jobs)) << what;
            ASSERT_EQ(result.fileCount(), c.files.size()) << what;
            EXPECT_FALSE(result.stopped) << what;
            for (std::size_t i = 0; i < c.files.size(); ++i)
                EXPECT_EQ(result.counts[i], counts_[c.files[i] == large_[0] ? 0 : 1])
                    << what << ", row " << i;
        }
    }
}

// ---- the stop ----------------------------------------------------------------

// A file far too large to be read to its end while a test waits (a hole the
// file system does not store), so that a row for it can only come from a run
// that did not stop.
class StopDuringAFile : public testing::Test {
protected:
    void SetUp() override {
        endless_ = dir_ / "endless.c";
        test::writeAll(endless_, "int a;\n/* open\n");
        std::error_code error;
        std::filesystem::resize_file(endless_, std::uint64_t{1} << 40, error);
        if (error) GTEST_SKIP() << "no room for a sparse file: " << error.message();
        small_ = test::writeAll(dir_ / "small.c", "int b;\n// c\n\n");
        after_ = test::writeAll(dir_ / "after.c", "int c;\n");
    }

    TempTree dir_{"kwelt-stop"};
    std::string endless_, small_, after_;
};

TEST_F(StopDuringAFile, GivesNoRowFromTheFileOn) {
    for (unsigned jobs : {1u, 2u, 3u}) {
        for (bool streamed : {false, true}) {
            const std::string what =
                "-j " + std::to_string(jobs) + (streamed ? ", streamed" : ", listed");
            std::atomic<bool> stop{false};
            RunOptions options;
            options.jobs = jobs;
            options.stop = &stop;
            // Row 0 is counted, so the stop comes while the endless file is
            // being read, or before it was taken.
            options.progress = [&](std::size_t i, std::size_t) {
                if (i == 1) stop = true;
            };
            const std::vector<std::string> paths = {small_, endless_, after_};
            auto run = std::async(std::launch::async, [&] {
                if (!streamed) return runAnalysis(paths, options);
                return runAnalysisFrom(
                    [&](const PathSink& sink) {
                        for (const std::string& p : paths) sink(std::string(p));
                    },
                    options);
            });
            if (run.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
                // A run that did not stop cannot be waited for (it reads on for
                // hours): the program ends here, failing.
                ADD_FAILURE() << what << ": the run did not end";
                std::fflush(stdout);
                std::_Exit(1);
            }
            const RunResult result = run.get();
            EXPECT_TRUE(result.stopped) << what;
            ASSERT_EQ(result.fileCount(), 1u) << what;
            EXPECT_EQ(result.paths[0], small_) << what;
            EXPECT_EQ(result.counts[0], (LineCounts{3, 1, 1, 0, 1})) << what;
        }
    }
}

// The pieces themselves: a stop asked while they are read ends the counting
// with nothing, and the threads leave at their next read.
class StoppingReader : public PositionalReader {
public:
    StoppingReader(std::string bytes, std::uint64_t stopAt, std::atomic<bool>& stop)
        : memory_(std::move(bytes)), stopAt_(stopAt), stop_(stop) {}
    long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override {
        if (stop_.load()) readsAfter_.fetch_add(1);
        if (offset + capacity > stopAt_) stop_ = true;
        ++reads_;
        return memory_.readAt(offset, buffer, capacity);
    }
    int readsAfterTheStop() const { return readsAfter_.load(); }
    int reads() const { return reads_.load(); }

private:
    test::MemoryReader memory_;
    std::uint64_t stopAt_;
    std::atomic<bool>& stop_;
    mutable std::atomic<int> readsAfter_{0};
    mutable std::atomic<int> reads_{0};
};

TEST(PiecesAndTheStop, StopAskedWhileReadingGivesNothing) {
    std::string text;
    while (text.size() < 400000) text += "int x; /* c\n */ s = \"q;\n\n";
    for (unsigned threads : {1u, 2u, 4u}) {
        for (std::uint64_t stopAt : {std::uint64_t{0}, std::uint64_t{1000}, text.size() / 2}) {
            std::atomic<bool> stop{false};
            const StoppingReader reader(text, stopAt, stop);
            PieceLayout layout;
            layout.threads = threads;
            layout.pieceSize = 4096;
            layout.blockSize = 512;
            layout.stop = &stop;
            EXPECT_FALSE(countInPiecesOnThreads(reader, text.size(), layout).has_value())
                << threads << " threads, stop at " << stopAt;
            // A read begun before the stop was seen, at most one a thread,
            // and none once it was; the text is some 800 reads.
            EXPECT_LE(reader.readsAfterTheStop(), static_cast<int>(2 * threads))
                << threads << " threads, stop at " << stopAt << ", " << reader.reads()
                << " reads in all";
        }
    }
}

// ---- the helpers' desk -------------------------------------------------------

// A counting whose help() can be held and watched.
class HeldCounting : public PieceHelpers::Counting {
public:
    void help() override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++calls_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        left_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (60 s at most) until help() has been called `n` times.
    bool waitForCalls(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return calls_ >= n; });
    }
    int calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    bool left() {
        std::lock_guard<std::mutex> lock(mutex_);
        return left_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool released_ = false;
    bool left_ = false;
};

// Serving ends once every member serves (then nobody is left to post), or
// when the desk is closed.
TEST(PieceHelpers, ServingEndsWhenEveryMemberServesOrOnClose) {
    PieceHelpers members;
    members.setMembers(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { members.serve(); });
    for (std::thread& t : threads) t.join();

    PieceHelpers closed;
    threads.clear();
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { closed.serve(); });
    closed.close();
    for (std::thread& t : threads) t.join();
}

// A helper takes part in a posted counting once; withdrawing it waits for the
// helper to leave, and a helper that left is offered the next one posted.
TEST(PieceHelpers, WithdrawWaitsForTheHelpersAndNoneComesBack) {
    PieceHelpers desk;
    HeldCounting first, second;
    desk.post(first);
    std::thread helper([&] { desk.serve(); });
    ASSERT_TRUE(first.waitForCalls(1));
    auto withdrawn = std::async(std::launch::async, [&] {
        desk.withdraw(first);
        return first.left();
    });
    first.release();
    EXPECT_TRUE(withdrawn.get()) << "withdraw returned with a helper inside";

    // The helper is free again: it takes the next counting, not the first.
    desk.post(second);
    EXPECT_TRUE(second.waitForCalls(1));
    second.release();
    desk.withdraw(second);
    desk.close();
    helper.join();
    EXPECT_EQ(first.calls(), 1);
    EXPECT_EQ(second.calls(), 1);
}

// A file counted in pieces that no helper comes to (every thread of the run
// has a file of its own) is joined by its own thread alone, with the counts of
// one reading.
TEST(PieceHelpers, PiecesNobodyHelpsWithAreCountedAlone) {
    std::string text;
    while (text.size() < 100000) text += "/* a\n b */ x; \"s\n#if A\n";
    const test::MemoryReader reader(text);
    PieceHelpers desk;
    desk.setMembers(4);  // members, all busy elsewhere
    PieceLayout layout;
    layout.threads = 4;
    layout.helpers = &desk;
    layout.pieceSize = 1000;
    layout.blockSize = 64;
    const std::optional<LineCounts> got = countInPieces(reader, text.size(), layout);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, countBytes(text.data(), text.size()));
}

}  // namespace
}  // namespace kwelt
