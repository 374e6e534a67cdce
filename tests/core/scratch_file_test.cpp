// The scratch file a library writes by name: private, reopened with
// truncation, copied whole into the safe output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/output_file.h"
#include "platform/scratch_file.h"
#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::TempTree;

// Succeeds only if every byte was accepted and the close worked too.
bool writeByName(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");  // as libxlsxwriter opens it
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that the stream is closed even after a short
    // write. Buffered bytes may go out only here, so its result counts.
    return std::fclose(f) == 0 && ok;
}

TEST(ScratchFile, TheLastWriteByNameIsCopiedWhole) {
    kwelt::platform::ScratchFile scratch;
    ASSERT_TRUE(scratch.create()) << scratch.error();
    std::string big;
    // Running numbers make lost, repeated or swapped chunks visible in the comparison.
    for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + ",";  // several chunks
    // Longer than the text that follows, so without truncation a tail of "x" would remain.
    ASSERT_TRUE(writeByName(scratch.path(), std::string(400000, 'x')));
    ASSERT_TRUE(writeByName(scratch.path(), big)) << "a second open truncates";
    TempTree dir;
    kwelt::platform::OutputFile out;
    ASSERT_TRUE(out.open(dir / "copy"));
    // Shows that the copy is added after what the output already holds.
    ASSERT_TRUE(out.write("head:"));
    ASSERT_TRUE(scratch.copyTo(out)) << out.error();
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(readAll(dir / "copy"), "head:" + big);
}

TEST(ScratchFile, IsInNoFolderAndGoneWhenDropped) {
    std::string path;
    {
        kwelt::platform::ScratchFile scratch;
        ASSERT_TRUE(scratch.create()) << scratch.error();
        path = scratch.path();
        EXPECT_EQ(path.rfind("/proc/self/fd/", 0), 0u) << path;
        ASSERT_TRUE(writeByName(path, "x"));
    }
    // The path names a descriptor number, so a file opened in between could take that number and
    // make this succeed.
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr) << "the descriptor is closed";
}

}  // namespace
