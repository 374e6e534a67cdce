// The first-parent walk of runHistory as the window runs it: a stop asked
// while the chain is read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "analysis/history.h"
#include "support/files.h"

namespace {

using kwelt::HistoryOptions;
using kwelt::HistoryResult;
using kwelt::HistoryStage;
using kwelt::Sources;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// A repository of `commits` commits on one branch, made by one git process.
std::string repositoryOf(const TempTree& dir, int commits) {
    const std::string repo = dir.folder("repo");
    std::string stream;
    for (int k = 0; k < commits; ++k) {
        const std::string file = "int a" + std::to_string(k) + ";\n";
        stream += "commit refs/heads/main\ncommitter t <t@t> " + std::to_string(1700000000 + k) +
                  " +0000\ndata 2\nc\nM 644 inline a.c\ndata " + std::to_string(file.size()) +
                  "\n" + file + "\n";
    }
    writeAll(dir / "stream", stream);
    const std::string cmd = "cd " + shellQuote(repo) +
                            " && git init -q -b main . && git fast-import --quiet < " +
                            shellQuote(dir / "stream") + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return repo;
}

// 中止 pressed while the chain is read: the walk ends there, nothing of the
// chain read past it, and the run is a stopped one, not an error.
TEST(HistoryWalkStop, AStopAskedWhileTheChainIsReadEndsTheWalk) {
    TempTree dir("kwelt-walk-stop");
    const std::string repo = repositoryOf(dir, 200);
    std::atomic<bool> stop{false};
    HistoryOptions options;
    options.stop = &stop;
    options.by = kwelt::HistoryPeriod::commit;
    options.status = [&stop](HistoryStage stage, const std::string&) {
        if (stage == HistoryStage::walk) stop = true;
    };
    HistoryResult result;
    std::string error;
    ASSERT_TRUE(kwelt::runHistory(repo, "HEAD", Sources{}, options, result, error)) << error;
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.figures.commits, 0u);
}

}  // namespace
