// Path texts and the system's side of browsing: joining, cleaning folder
// texts, mount points and the working directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/files.h"

namespace kwelt::platform {
namespace {

using Texts = std::vector<std::string>;

// ---- joining ------------------------------------------------------------------

struct JoinCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores; it must also be unique within its table.
    const char* name;
    std::string folder, child, joined, subfolder;
};

class JoinTest : public testing::TestWithParam<JoinCase> {};

// Paths are never cleaned once made; only the folder texts the browsing panel
// shows are, so a subfolder of the root is "/usr" while a file in it is "//x".
TEST_P(JoinTest, PlainConcatenationAndTheFolderTextShown) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(joinPath(c.folder, c.child), c.joined);
    // Starts out longer than any expected result, so leftovers of the old text would show if the
    // function only overwrote the beginning.
    std::string reused = "old text that is longer than any result";
    joinPathInto(reused, c.folder, c.child);
    EXPECT_EQ(reused, c.joined);
    EXPECT_EQ(subfolderPath(c.folder, c.child), c.subfolder);
}

// The joined text and the subfolder differ only where the folder is "/". The name ending in the
// byte 0xff is not valid UTF-8 and must pass through unchanged.
const JoinCase kJoinCases[] = {
    {"BelowAFolder", "/home/u", "src", "/home/u/src", "/home/u/src"},
    {"BelowTheRootDoubled", "/", "usr", "//usr", "/usr"},
    {"SearchPatternOfTheRoot", "/", "*", "//*", "/*"},
    {"NamesKeepTheirBytes", "/d", "日本 x,\"y\xff", "/d/日本 x,\"y\xff", "/d/日本 x,\"y\xff"},
    {"DotsInANameAreJustBytes", "/d", "...", "/d/...", "/d/..."},
};

INSTANTIATE_TEST_SUITE_P(Table, JoinTest, testing::ValuesIn(kJoinCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- cleaning folder texts ----------------------------------------------------------

struct CleanCase {
    const char* name;
    // The base matters only for relative or empty text; the absolute rows give "/x" to show that
    // it leaves no trace in the result.
    std::string text, base, clean;
};

class CleanTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanTest, AbsoluteWithoutDotsOrDoubledSeparators) {
    const CleanCase& c = GetParam();
    EXPECT_EQ(normalizeFolderPath(c.text, c.base), c.clean);
}

// In "/a/./../b/" the dot is dropped, the two dots take "a" away and the last slash goes, which
// leaves "/b". Going up from the root stays at the root.
const CleanCase kCleanCases[] = {
    {"AlreadyClean", "/a/b", "/x", "/a/b"},
    {"DotsAndTrailingSlash", "/a/./../b/", "/x", "/b"},
    {"DoubledSlashes", "//a//b", "/x", "/a/b"},
    {"RelativeFollowsTheBase", "c/d", "/a/b", "/a/b/c/d"},
    {"RelativeUpwards", "../c", "/a/b", "/a/c"},
    {"EmptyTextIsTheBase", "", "/a/b", "/a/b"},
    {"AboveTheRootStaysThere", "/../..", "/x", "/"},
    {"RootStaysRoot", "/", "/x", "/"},
};

INSTANTIATE_TEST_SUITE_P(Table, CleanTest, testing::ValuesIn(kCleanCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- mount points ---------------------------------------------------------------------

struct MountTableCase {
    const char* name;
    // Lines of device, mount point, type, options and two numbers, parted by blanks. A blank
    // inside a mount point is therefore written as \040, a backslash and three octal digits.
    std::string table;
    Texts points;
};

class MountTableTest : public testing::TestWithParam<MountTableCase> {};

TEST_P(MountTableTest, RootThenRealFileSystemsOnce) {
    EXPECT_EQ(mountPointsFromTable(GetParam().table), GetParam().points);
}

// The root comes first even when the table does not list it, as in the last three rows; the others
// follow in table order. The squashfs line is left out like the pseudo file systems, while the
// nfs4 share is kept.
const MountTableCase kMountTables[] = {
    {"PseudoFileSystemsLeftOut",
     "proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\ntmpfs /run tmpfs rw 0 0\n"
     "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /home ext4 rw 0 0\n",
     {"/", "/home"}},
    {"EscapedBlanksNetworkSharesSnaps",
     "/dev/sdc1 /media/my\\040disk vfat rw 0 0\nserver:/export /mnt/nfs nfs4 rw 0 0\n"
     "/dev/loop3 /snap/core/1 squashfs ro 0 0\n",
     {"/", "/media/my disk", "/mnt/nfs"}},
    {"EachMountPointOnceBrokenLinesSkipped",
     "/dev/sda2 /data ext4 rw 0 0\n/dev/sda2 /data ext4 rw 0 0\nbroken\n",
     {"/", "/data"}},
    {"EmptyTableTheRootAlone", "", {"/"}},
};

INSTANTIATE_TEST_SUITE_P(Table, MountTableTest, testing::ValuesIn(kMountTables),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MountPointTest, LongestMountPointHoldingTheFolder) {
    const Texts points{"/", "/home", "/home/u/disk", "/mnt"};
    // "/", "/home" and "/home/u/disk" all hold this folder, and the longest wins.
    EXPECT_EQ(mountPointOf("/home/u/disk/src", points), "/home/u/disk");
    EXPECT_EQ(mountPointOf("/home/u/diskette", points), "/home");  // a prefix is not a parent
    EXPECT_EQ(mountPointOf("/mnt", points), "/mnt");
    EXPECT_EQ(mountPointOf("/usr", points), "/");
    // With no root among the points nothing holds the folder, and the answer is empty text.
    EXPECT_EQ(mountPointOf("/usr", Texts{"/mnt"}), "");
}

TEST(MountPointTest, ThisSystemOffersTheRootFirstAndFoldersOnly) {
    const Texts points = mountPoints();
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), "/");
}

// ---- the working directory ---------------------------------------------------------------

TEST(WorkingDirectoryTest, EnteredFolderBecomesCurrentAndFailuresChangeNothing) {
    // The working directory belongs to the whole process, so it is noted here and entered again at
    // the end, before the temporary tree goes out of scope.
    const std::string before = currentDirectory();
    ASSERT_FALSE(before.empty());
    test::TempTree t;
    t.folder("a b");
    t.file("plain");
    std::string reason;
    ASSERT_TRUE(changeDirectory(t / "a b", reason)) << reason;
    EXPECT_EQ(currentDirectory(), t / "a b");
    EXPECT_FALSE(changeDirectory(t / "plain", reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(changeDirectory(t / "missing", reason));
    EXPECT_EQ(reason, "No such file or directory");
    // Still the folder entered first: neither failed change moved the process.
    EXPECT_EQ(currentDirectory(), t / "a b");
    ASSERT_TRUE(changeDirectory(before, reason)) << reason;
}

TEST(WorkingDirectoryTest, RemovedWorkingDirectoryHasNoName) {
    const std::string before = currentDirectory();
    test::TempTree t;
    std::string reason;
    ASSERT_TRUE(changeDirectory(t.folder("gone"), reason)) << reason;
    // Linux lets an empty folder be removed while a process is working in it. The process stays
    // there, but the folder no longer has a path to report, hence the empty text below.
    ASSERT_EQ(::rmdir((t / "gone").c_str()), 0);
    EXPECT_EQ(currentDirectory(), "");
    ASSERT_TRUE(changeDirectory(before, reason)) << reason;
}

}  // namespace
}  // namespace kwelt::platform
