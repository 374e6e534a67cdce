// kwelt-count stops a run as soon as it opens the file its output would
// replace; a file that another thread is reading, however large, is left at
// its next block, so the refusal comes at once instead of after the whole
// file. The file here could not be read to its end within the guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::TempTree;

TEST(LargeFileStop, OutputAmongTheInputsIsRefusedWhileALargeFileIsRead) {
    TempTree dir("kwelt-large-stop");
    const std::string endless = dir.file("endless.c", "int a;\n");
    std::error_code error;
    std::filesystem::resize_file(endless, std::uint64_t{1} << 40, error);
    if (error) GTEST_SKIP() << "no room for a sparse file: " << error.message();
    dir.file("in.c", "int c;\n");
    TempTree scratch("kwelt-large-stop-out");
    for (const char* jobs : {"2", "3"}) {
        const kwelt::test::Outcome ran = kwelt::test::runKweltCountIn(
            dir.path(), {"-j", jobs, "endless.c", "in.c", "-o", "in.c"}, scratch.path(),
            "timeout 120");
        EXPECT_EQ(ran.status, 1) << "-j " << jobs << ": " << ran.err;
        EXPECT_NE(ran.err.find("cannot write 'in.c': it is one of the files counted"),
                  std::string::npos)
            << "-j " << jobs << ": " << ran.err;
        EXPECT_EQ(kwelt::test::readAll(dir / "in.c"), "int c;\n") << "-j " << jobs;
    }
}

}  // namespace
