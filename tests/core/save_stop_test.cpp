// A save the user stops: whatever has been written by then, the file that was
// there stays byte for byte as it was and no temporary file is left.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"
#include "support/files.h"

namespace {

using kwelt::platform::OutputFile;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kOld = "the old content\n";

// ---- a stop given in the middle of the writes ---------------------------------------

struct MidWrite {
    const char* name;
    bool unnamed;  // an O_TMPFILE temporary, else a named one
};

std::ostream& operator<<(std::ostream& out, const MidWrite& c) { return out << c.name; }

class StopMidWrite : public testing::TestWithParam<MidWrite> {
protected:
    void SetUp() override { kwelt::platform::allowUnnamedTemporaries(GetParam().unnamed); }
    void TearDown() override { kwelt::platform::allowUnnamedTemporaries(true); }
};

TEST_P(StopMidWrite, LeavesTheOldFileAndNoTemporary) {
    kwelt::test::TempTree dir;
    const std::string target = dir.file("out.csv", kOld);
    std::atomic<bool> stop{false};
    OutputFile out;
    out.stopWhen(&stop);
    ASSERT_TRUE(out.open(target)) << out.error();
    // More than the output holds back, so that bytes have reached the
    // temporary file (and a named one has been made) before the stop.
    const std::string chunk(300 * 1024, 'x');
    ASSERT_TRUE(out.write(chunk)) << out.error();
    ASSERT_TRUE(out.write(chunk)) << out.error();
    stop = true;
    EXPECT_FALSE(out.write("after the stop\n"));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.error(), OutputFile::kStoppedReason);
    EXPECT_EQ(dir.read("out.csv"), kOld);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST_P(StopMidWrite, AStopAfterTheLastWriteStillKeepsTheOldFile) {
    kwelt::test::TempTree dir;
    const std::string target = dir.file("out.csv", kOld);
    std::atomic<bool> stop{false};
    OutputFile out;
    out.stopWhen(&stop);
    ASSERT_TRUE(out.open(target)) << out.error();
    ASSERT_TRUE(out.write("the new content\n")) << out.error();
    stop = true;  // between the last write and the commit
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(dir.read("out.csv"), kOld);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, StopMidWrite,
                         testing::Values(MidWrite{"unnamed", true}, MidWrite{"named", false}),
                         [](const testing::TestParamInfo<MidWrite>& given) {
                             return std::string(given.param.name);
                         });

TEST(StopNotGiven, TheOutputIsWrittenAsWithoutOne) {
    kwelt::test::TempTree dir;
    const std::string target = dir.file("out.csv", kOld);
    std::atomic<bool> stop{false};
    OutputFile out;
    out.stopWhen(&stop);
    ASSERT_TRUE(out.open(target));
    ASSERT_TRUE(out.write("the new content\n"));
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(dir.read("out.csv"), "the new content\n");
}

// ---- every format's save reads the stop ---------------------------------------------

kwelt::RunResult manyRows(std::size_t n) {
    kwelt::RunResult r;
    for (std::size_t i = 0; i < n; ++i) {
        r.paths.push_back("src/file" + std::to_string(i) + ".c");
        r.counts.push_back({100, 80, 15, 5, 0});
        r.statuses.push_back(kwelt::platform::OpenStatus::ok);
    }
    const auto k = static_cast<std::int64_t>(n);
    r.sums = {100 * k, 80 * k, 15 * k, 5 * k, 0};
    return r;
}

TEST(SaveOutputStopped, EveryFormatKeepsTheOldFile) {
    const kwelt::RunResult count = manyRows(2000);  // the table reads it where it is
    const kwelt::ResultTable table(count);
    for (const kwelt::OutputFormat& f : kwelt::outputFormats()) {
        std::string why;
        if (f.ready != nullptr && !f.ready(why)) {
            ADD_FAILURE() << f.name << " cannot be written here: " << why;
            continue;
        }
        kwelt::test::TempTree dir;
        const std::string target = dir.file("saved", kOld);
        const std::atomic<bool> stop{true};
        std::string error;
        EXPECT_FALSE(kwelt::saveOutput(target, f, table, {}, &error, &stop)) << f.name;
        EXPECT_EQ(error, OutputFile::kStoppedReason) << f.name;
        EXPECT_EQ(dir.read("saved"), kOld) << f.name;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"saved"}) << f.name;

        // Not stopped: the same bytes as a save without a stop.
        const std::atomic<bool> running{false};
        ASSERT_TRUE(kwelt::saveOutput(target, f, table, {}, &error, &running)) << error;
        if (!f.binary) {  // a workbook holds the time it was made
            ASSERT_TRUE(kwelt::saveOutput(dir / "plain", f, table, {}, &error)) << error;
            EXPECT_EQ(dir.read("saved"), dir.read("plain")) << f.name;
        }
    }
}

}  // namespace
