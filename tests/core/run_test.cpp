// How a run spreads its files over threads: counting while the folders are
// still being read, making do with fewer threads than asked for, and ending
// cleanly when the path source or the progress display throws. Whatever the
// schedule, the rows are those of one thread over the whole list.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/run.h"
#include "support/files.h"

namespace kwelt {
namespace {

using test::TempTree;
using test::writeAll;

// A tree of a few folders, files of different sizes and kinds, a file a
// mask takes twice and folder entries ("." and "..") that "*.*" collects.
class RunTree : public testing::Test {
protected:
    void SetUp() override {
        for (int d = 0; d < 6; ++d) {
            const std::string folder = dir / ("d" + std::to_string(d));
            ::mkdir(folder.c_str(), 0755);
            for (int f = 0; f < 25; ++f) {
                std::string body;
                for (int k = 0; k < (d * 25 + f) % 40; ++k)
                    body += (k % 3 == 0)   ? "// c\n"
                            : (k % 5 == 0) ? "#d\n"
                            : (k % 7 == 0) ? "\n"
                                           : "x;\n";
                writeAll(folder + "/f" + std::to_string(f) + ".c", body);
            }
        }
        writeAll(dir / "top.c", "int top;\n");
    }

    // The rows of one thread over the whole list, built first.
    RunResult reference(const std::string& masks) const {
        std::vector<std::string> paths;
        CollectFiles(dir.path(), masks, &paths, true);
        RunOptions one;
        one.jobs = 1;
        return runAnalysis(std::move(paths), one);
    }

    PathSource folderSource(const std::string& masks) const {
        return [this, masks](const PathSink& sink) { CollectFiles(dir.path(), masks, sink); };
    }

    static void expectSameRows(const RunResult& a, const RunResult& b, const std::string& what) {
        EXPECT_EQ(a.paths, b.paths) << what;
        EXPECT_EQ(a.counts, b.counts) << what;
        EXPECT_EQ(a.statuses, b.statuses) << what;
        EXPECT_EQ(a.sums, b.sums) << what;
    }

    TempTree dir;
};

TEST_F(RunTree, StreamedRunGivesTheRowsOfTheWholeList) {
    for (const std::string masks : {"*.c", "*.*", "*.c;f1*"}) {
        const RunResult expected = reference(masks);
        ASSERT_GT(expected.fileCount(), 150u);
        for (unsigned jobs : {1u, 2u, 4u}) {
            RunOptions options;
            options.jobs = jobs;
            expectSameRows(runAnalysisFrom(folderSource(masks), options), expected,
                           masks + ", jobs " + std::to_string(jobs));
        }
    }
}

// A stop keeps a prefix of the rows, all of them counted, with their sums; a
// stop that comes once every row is counted is no stop at all.
TEST_F(RunTree, StopKeepsACountedPrefix) {
    const RunResult whole = reference("*.c");
    for (unsigned jobs : {1u, 2u}) {
        for (bool streamed : {false, true}) {
            const std::string what =
                (streamed ? "streamed, jobs " : "ready list, jobs ") + std::to_string(jobs);
            std::atomic<bool> stop{false};
            RunOptions options;
            options.jobs = jobs;
            options.stop = &stop;
            options.progress = [&](std::size_t i, std::size_t) {
                if (i == 20) stop = true;
            };
            std::vector<std::string> paths;
            CollectFiles(dir.path(), "*.c", &paths, true);
            const RunResult r = streamed ? runAnalysisFrom(folderSource("*.c"), options)
                                         : runAnalysis(paths, options);
            if (!r.stopped) {
                expectSameRows(r, whole, what + ": every row was taken before the stop");
                continue;
            }
            ASSERT_LT(r.fileCount(), whole.fileCount()) << what;
            LineCounts sums;
            for (std::size_t i = 0; i < r.fileCount(); ++i) {
                EXPECT_EQ(r.paths[i], whole.paths[i]) << what;
                EXPECT_EQ(r.counts[i], whole.counts[i]) << what;
                sums += r.counts[i];
            }
            EXPECT_EQ(r.sums, sums) << what;
        }
    }
    // Asked before the run: a ready list gives no row.
    std::atomic<bool> stop{true};
    RunOptions options;
    options.stop = &stop;
    std::vector<std::string> paths;
    CollectFiles(dir.path(), "*.c", &paths, true);
    const RunResult none = runAnalysis(paths, options);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.fileCount(), 0u);
}

// The gauge stays at 0 until the total is known and then shows what a run
// over the ready list shows: every i in turn.
TEST(Run, StreamedProgressStartsOnceTheSourceHasEnded) {
    TempTree dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back(writeAll(dir / (std::to_string(i) + ".c"), "x;\n"));
    for (unsigned jobs : {1u, 3u}) {
        bool sourceEnded = false;
        bool calledEarly = false;
        std::vector<std::size_t> gauge;
        RunOptions options;
        options.jobs = jobs;
        options.progress = [&](std::size_t i, std::size_t n) {
            if (!sourceEnded) calledEarly = true;
            gauge.push_back(i * 100 / n);
        };
        runAnalysisFrom(
            [&](const PathSink& sink) {
                for (const std::string& p : paths) sink(std::string(p));
                sourceEnded = true;
            },
            options);
        EXPECT_FALSE(calledEarly) << jobs;
        EXPECT_EQ(gauge, (std::vector<std::size_t>{0, 12, 25, 37, 50, 62, 75, 87})) << jobs;
    }
}

TEST(Run, StreamedRunOverNoPathsReportsNoProgress) {
    int calls = 0;
    RunOptions options;
    options.jobs = 2;
    options.progress = [&](std::size_t, std::size_t) { ++calls; };
    const RunResult r = runAnalysisFrom([](const PathSink&) {}, options);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r.fileCount(), 0u);
    EXPECT_EQ(r.sums, LineCounts{});
}

// The first file is opened while the source still holds back the rest: the
// source waits (for at most ten seconds) to see that open happen.
TEST(Run, CountingStartsBeforeTheSourceEnds) {
    TempTree dir;
    const std::string first = writeAll(dir / "first.c", "x;\n");
    const std::string second = writeAll(dir / "second.c", "y;\n// z\n");
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, first.c_str(), IN_OPEN), 0);

    for (unsigned jobs : {1u, 2u}) {
        bool openedWhileHeldBack = false;
        RunOptions options;
        options.jobs = jobs;
        const RunResult r = runAnalysisFrom(
            [&](const PathSink& sink) {
                sink(std::string(first));
                pollfd p{watch, POLLIN, 0};
                openedWhileHeldBack = ::poll(&p, 1, 10000) == 1;
                char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
                sink(std::string(second));
            },
            options);
        EXPECT_TRUE(openedWhileHeldBack) << jobs;
        ASSERT_EQ(r.fileCount(), 2u);
        EXPECT_EQ(r.counts[0], (LineCounts{1, 1, 0, 0, 0}));
        EXPECT_EQ(r.counts[1], (LineCounts{2, 1, 1, 0, 0}));
    }
    ::close(watch);
}

// Where the system refuses threads (a process limit), the run goes on with the
// workers it got, or on the calling thread alone, and gives the same rows and
// the same progress.
TEST_F(RunTree, RefusedThreadsLeaveFewerWorkers) {
    const RunResult expected = reference("*.c");
    std::vector<std::string> paths = expected.paths.toVector();
    for (unsigned allowed : {0u, 1u, 2u}) {
        std::atomic<unsigned> started{0};
        RunOptions options;
        options.jobs = 4;
        options.startThread = [&](std::function<void()> work) {
            if (started == allowed) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(work));
        };
        std::size_t expectedCall = 0;
        bool inOrder = true;
        options.progress = [&](std::size_t i, std::size_t n) {
            inOrder = inOrder && i == expectedCall++ && n == expected.fileCount();
        };
        const std::string what = std::to_string(allowed) + " threads allowed";

        started = 0;
        expectedCall = 0;
        expectSameRows(runAnalysis(paths, options), expected, "list, " + what);
        EXPECT_EQ(started, allowed) << what;
        EXPECT_TRUE(inOrder && expectedCall == expected.fileCount()) << "list, " << what;

        started = 0;
        expectedCall = 0;
        expectSameRows(runAnalysisFrom(folderSource("*.c"), options), expected,
                       "streamed, " + what);
        EXPECT_EQ(started, allowed) << what;
        EXPECT_TRUE(inOrder && expectedCall == expected.fileCount()) << "streamed, " << what;
    }
}

// An exception from the source or from the progress display ends the run and
// reaches the caller once the workers are stopped (never std::terminate).
TEST_F(RunTree, ExceptionsReachTheCallerAfterTheWorkersStop) {
    RunOptions options;
    options.jobs = 3;
    EXPECT_THROW(runAnalysisFrom(
                     [&](const PathSink& sink) {
                         CollectFiles(dir.path(), "*.c", sink);
                         throw std::runtime_error("source failed");
                     },
                     options),
                 std::runtime_error);

    options.progress = [](std::size_t i, std::size_t) {
        if (i == 5) throw std::runtime_error("display failed");
    };
    std::vector<std::string> paths = reference("*.c").paths.toVector();
    EXPECT_THROW(runAnalysis(paths, options), std::runtime_error);
    EXPECT_THROW(runAnalysisFrom(folderSource("*.c"), options), std::runtime_error);
}

}  // namespace
}  // namespace kwelt
