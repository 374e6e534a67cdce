// The folder the desktop launcher starts the window in.
#include "platform/start_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "support/files.h"

namespace {

using kwelt::platform::configFolderFrom;

// An absolute first argument wins. Otherwise an absolute home gives "/.config" below it, and with
// neither the result is the empty string, which enterFolderCreatingIt refuses.
TEST(StartFolder, ConfigFolderFollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/kwelt"},
        {nullptr, "/home/u", "/home/u/.config/kwelt"},
        {"", "/home/u", "/home/u/.config/kwelt"},
        {"relative/cfg", "/home/u", "/home/u/.config/kwelt"},  // not absolute: ignored
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(configFolderFrom(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// The working directory belongs to the whole process, so a test that changes it would affect later
// ones. It is saved before each test and restored after.
class WorkingDirectoryKept : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(::getcwd(before_, sizeof before_), nullptr); }
    void TearDown() override { ASSERT_EQ(::chdir(before_), 0); }
    std::string cwd() const {
        char now[4096];
        // On failure the buffer's contents are unspecified, so an empty string, equal to no real
        // folder, is returned instead.
        return ::getcwd(now, sizeof now) != nullptr ? now : "";
    }
    char before_[4096];
};

TEST_F(WorkingDirectoryKept, MissingFoldersAreMadeOnlyTheUsersAndEntered) {
    kwelt::test::TempTree dir;
    const std::string folder = dir / "config/kwelt";
    int reason = 0;
    ASSERT_TRUE(kwelt::platform::enterFolderCreatingIt(folder, reason)) << reason;
    EXPECT_EQ(cwd(), folder);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // There already: entered as it is.
    ASSERT_EQ(::chdir("/"), 0);
    // Starting from "/" makes the next check prove that this call entered the folder.
    EXPECT_TRUE(kwelt::platform::enterFolderCreatingIt(folder, reason));
    EXPECT_EQ(cwd(), folder);
}

TEST_F(WorkingDirectoryKept, FolderThatCannotBeMadeChangesNothing) {
    kwelt::test::TempTree dir;
    // A plain file as parent gives ENOTDIR even for root, which a permission-based failure would
    // not.
    const std::string file = dir.file("plain", "x");
    int reason = 0;
    EXPECT_FALSE(kwelt::platform::enterFolderCreatingIt(file + "/kwelt", reason));
    EXPECT_EQ(reason, ENOTDIR);
    EXPECT_EQ(cwd(), before_);
    EXPECT_FALSE(kwelt::platform::enterFolderCreatingIt("", reason));
}

}  // namespace
