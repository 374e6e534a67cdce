// CVornAnalyze on real files: what reaches the classifier, what never blocks,
// and the run that drives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/run.h"
#include "count/CVornAnalyze.h"
#include "support/files.h"
#include "support/unprivileged.h"

using kwelt::LineCounts;
using kwelt::platform::OpenStatus;

namespace {

using kwelt::test::TempTree;

// Callers take the returned string as the path of the file just written, so creating a file and
// naming it is one expression.
std::string write(const std::string& path, const std::string& bytes) {
    return kwelt::test::writeAll(path, bytes);
}

// The name has to be set before Analyze. The analyzer comes in by reference so that the caller can
// still ask it for LastStatus afterwards.
LineCounts analyze(kwelt::CVornAnalyze& a, const std::string& path) {
    a.SetFileName(path.c_str());
    return a.Analyze();
}

const LineCounts kZero{};

TEST(Analyze, CountsARegularFile) {
    TempTree dir;
    kwelt::CVornAnalyze a;
    auto path = write(dir / "a.c", "#include <x>\n\nint main() { // go\n  return 0;\n}\n");
    // The first number is the total, the second code lines, the third comment lines. The line "int
    // main() { // go" holds both and goes to the comments alone, which leaves "  return 0;" and
    // "}" as the 2 code lines. Each line falls in one class, so 2 + 1 + 1 + 1 makes the 5.
    EXPECT_EQ(analyze(a, path), (LineCounts{5, 2, 1, 1, 1}));
    EXPECT_EQ(a.LastStatus(), OpenStatus::ok);
}

TEST(Analyze, SecondCallStartsFromZero) {
    TempTree dir;
    kwelt::CVornAnalyze a;
    auto path = write(dir / "a.c", "x;\n");
    // The name is set once and serves both calls. Counts carried over from the first would make
    // the second {2, 2, 0, 0, 0}.
    a.SetFileName(path.c_str());
    EXPECT_EQ(a.Analyze(), (LineCounts{1, 1, 0, 0, 0}));
    EXPECT_EQ(a.Analyze(), (LineCounts{1, 1, 0, 0, 0}));
}

TEST(Analyze, WithoutNameGivesZeros) {
    kwelt::CVornAnalyze a;
    EXPECT_EQ(a.Analyze(), kZero);
    // An empty name is accepted by SetFileName; that there is nothing to open shows only in
    // LastStatus after the next Analyze.
    EXPECT_TRUE(a.SetFileName(""));
    EXPECT_EQ(a.Analyze(), kZero);
    EXPECT_EQ(a.LastStatus(), OpenStatus::noName);
}

// Anything but a regular file gives zeros at once; a FIFO without a writer
// would block a plain open or read forever.
TEST(Analyze, SpecialFilesGiveZerosWithoutBlocking) {
    TempTree dir;
    std::string fifo = dir / "fifo.c";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string sock = dir / "sock.c";
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    // bind is what creates the socket's entry in the directory; without it the path would merely
    // be missing.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        std::string path;
        OpenStatus status;
    } cases[] = {
        {dir.path(), OpenStatus::isFolder},
        {fifo, OpenStatus::notRegular},
        {sock, OpenStatus::notFound},  // a socket cannot be opened at all
        {"/dev/zero", OpenStatus::notRegular},
        {"/dev/null", OpenStatus::notRegular},
        {dir / "missing.c", OpenStatus::notFound},
        {dir / "missing/deeper.c", OpenStatus::notFound},
    };
    // One analyzer serves all the cases, so a status or count left over from the case before would
    // show up here.
    kwelt::CVornAnalyze a;
    for (const auto& c : cases) {
        EXPECT_EQ(analyze(a, c.path), kZero) << c.path;
        // The error for opening a socket differs between systems, so its row is held only to "not
        // ok" and the status in the table is not compared.
        if (c.path != sock)
            EXPECT_EQ(a.LastStatus(), c.status) << c.path;
        else
            EXPECT_NE(a.LastStatus(), OpenStatus::ok);
    }
    ::close(s);
}

TEST(Analyze, UnreadableFileGivesZeros) {
    TempTree dir;
    auto path = write(dir / "secret.c", "x;\n");
    ::chmod(path.c_str(), 0);
    ::chmod(dir.path().c_str(), 0755);
    // Mode 0 does not stop root, so the read has to happen without those rights. The folder was
    // opened to everyone with 0755 so that the refusal comes from the file itself. Both findings
    // travel back in one string, which is checked outside the callback.
    const std::string outcome = kwelt::test::asUnprivileged([&] {
        kwelt::CVornAnalyze a;
        const bool zeros = analyze(a, path) == kZero;
        return std::string(zeros ? "zeros" : "counted") +
               (a.LastStatus() == OpenStatus::accessDenied ? ", access denied" : ", other status");
    });
    EXPECT_EQ(outcome, "zeros, access denied");
}

// Bigger than one block read, with lines and CRs straddling the blocks.
TEST(Analyze, LargeFileAcrossBlocksMatchesInMemoryCount) {
    TempTree dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) {
        // A comment opened at a multiple of 7 stays open until the next multiple of 11 that is not
        // also one of 7: opened at 7, closed at 11; opened at 14, still open past 21, closed at
        // 22. State therefore has to survive from one block to the next.
        bytes += (i % 7 == 0) ? "/* c\r\n" : (i % 11 == 0) ? " */ #x\r\n" : "int a = \"s\";\n";
        if (i % 1000 == 0) bytes += std::string(2000, 'w') + "\n";
    }
    auto path = write(dir / "big.c", bytes);
    kwelt::CVornAnalyze a;
    LineCounts fromFile = analyze(a, path);
    EXPECT_EQ(fromFile, kwelt::countBytes(bytes.data(), bytes.size()));
    // Guards against two equal but empty results. Lines average under 14 bytes here, so 3 MiB
    // gives well over 200,000 of them.
    EXPECT_GT(fromFile.totalLines, 100000);
}

// ---- the run -------------------------------------------------------------------

TEST(Run, KeepsOrderAndDuplicatesAndSums) {
    TempTree dir;
    auto a = write(dir / "a.c", "a;\n// b\n");
    auto b = write(dir / "b.h", "#x\n\n");
    kwelt::RunResult r = kwelt::runAnalysis({a, b, dir / "gone.c", a});
    ASSERT_EQ(r.fileCount(), 4u);
    EXPECT_EQ(r.paths[3], a);
    EXPECT_EQ(r.counts[0], r.counts[3]);
    EXPECT_EQ(r.counts[2], kZero);
    EXPECT_EQ(r.statuses[2], OpenStatus::notFound);
    // The file a.c gives 2 lines, one code and one comment, and is summed twice; b.h adds 2 lines
    // of the other two classes; the missing file keeps its row but adds nothing: 2 + 2 + 0 + 2 =
    // 6.
    EXPECT_EQ(r.sums, (LineCounts{6, 2, 2, 1, 1}));
}

TEST(Run, ProgressShowsFilesAlreadyDone) {
    TempTree dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back(write(dir / (std::to_string(i) + ".c"), "x;\n"));
    for (unsigned jobs : {1u, 3u}) {
        std::vector<std::size_t> gauge;
        kwelt::RunOptions options;
        options.jobs = jobs;
        // Here i is the number of files done before the call, so the integer percentages run from
        // 0 to 7 * 100 / 8 = 87 and never reach 100. The vector has no lock: with 3 jobs too, the
        // calls must come one at a time and in order.
        options.progress = [&](std::size_t i, std::size_t n) { gauge.push_back(i * 100 / n); };
        kwelt::runAnalysis(paths, options);
        EXPECT_EQ(gauge, (std::vector<std::size_t>{0, 12, 25, 37, 50, 62, 75, 87})) << jobs;
    }
}

// A callback that divides by n, like the gauge above, relies on never being called with n of 0.
TEST(Run, EmptyPathListReportsNoProgress) {
    int calls = 0;
    kwelt::RunOptions options;
    options.progress = [&](std::size_t, std::size_t) { ++calls; };
    kwelt::RunResult r = kwelt::runAnalysis({}, options);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r.sums, kZero);
    EXPECT_EQ(r.fileCount(), 0u);
}

// A stop asked while file 100 is next: the rows are a prefix of the path list,
// every one of them counted, and the sums are theirs. One job stops exactly
// there; several may have finished more files by the time the stop is seen
// (or all of them: then the run was not stopped).
TEST(Run, StopKeepsTheCountedPrefixWithItsSums) {
    TempTree dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i)
        paths.push_back(write(dir / ("f" + std::to_string(i) + ".c"), std::string(i % 9, '\n')));
    // The uninterrupted run is the reference for each stopped one. File i holds i % 9 blank lines,
    // so neighbouring rows differ and a row shifted by one would not match.
    const kwelt::RunResult whole = kwelt::runAnalysis(paths);
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> stop{false};
        kwelt::RunOptions options;
        options.jobs = jobs;
        options.stop = &stop;
        options.progress = [&](std::size_t i, std::size_t) {
            if (i >= 100) stop = true;
        };
        const kwelt::RunResult r = kwelt::runAnalysis(paths, options);
        if (jobs == 1) {
            EXPECT_EQ(r.fileCount(), 100u);
        }
        EXPECT_EQ(r.stopped, r.fileCount() < paths.size());
        // These are ASSERTs because the loop below indexes all three vectors up to fileCount.
        ASSERT_GE(r.fileCount(), 100u);
        ASSERT_EQ(r.counts.size(), r.fileCount());
        ASSERT_EQ(r.statuses.size(), r.fileCount());
        LineCounts sums;
        for (std::size_t i = 0; i < r.fileCount(); ++i) {
            EXPECT_EQ(r.paths[i], paths[i]);
            EXPECT_EQ(r.counts[i], whole.counts[i]) << i;
            sums += r.counts[i];
        }
        EXPECT_EQ(r.sums, sums);
    }
    // Stopped before the first file: no row; a run that was never stopped says so.
    std::atomic<bool> stop{true};
    kwelt::RunOptions options;
    options.stop = &stop;
    const kwelt::RunResult none = kwelt::runAnalysis(paths, options);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.fileCount(), 0u);
    EXPECT_EQ(none.sums, kZero);
    EXPECT_FALSE(whole.stopped);
}

TEST(Run, ParallelGivesTheSameRowsAsSequential) {
    TempTree dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        std::string body;
        for (int k = 0; k < i; ++k)
            body += (k % 3 == 0) ? "// c\n" : (k % 5 == 0) ? "#d\n" : "x;\n";
        paths.push_back(write(dir / ("f" + std::to_string(i) + ".c"), body));
        // Puts the same missing path in after files 0, 17, 34 and so on up to 187, so zero rows
        // and duplicates sit among the counted ones.
        if (i % 17 == 0) paths.push_back(dir / "missing.c");
    }
    kwelt::RunOptions one;
    one.jobs = 1;
    kwelt::RunOptions many;
    many.jobs = 4;
    kwelt::RunResult a = kwelt::runAnalysis(paths, one);
    // File i has i lines, so the work per file grows along the list; rows must still land by
    // position in the list, not by which job finishes first.
    kwelt::RunResult b = kwelt::runAnalysis(paths, many);
    EXPECT_EQ(a.paths, b.paths);
    EXPECT_EQ(a.counts, b.counts);
    EXPECT_EQ(a.sums, b.sums);
}

}  // namespace
