// What the browsing panel and the window's start ask of Windows: folder texts
// on drives and shares (in code page 932, whose second bytes may be "\"), the
// drives, changing folders, and the folder of its own the window may start in.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/start_folder.h"
#include "windows/windows_files.h"

namespace kwelt {
namespace {

using test::ansi;

// Checks how folder texts are cleaned, joined and matched to a drive or share, and how the running
// system lists drives, changes folders and creates them. The text cleaning runs as a table: each
// FolderCase row reaches the one parameterized test, which compares the cleaned text with the
// expected one. The tests that work on real folders build them in a temporary folder. Those that
// enter one note the current directory first and go back at the end, because it belongs to the
// whole process and Windows does not delete a folder that is in use as one.
struct FolderCase {
    const char* name;
    std::string text;
    std::string base;
    std::string clean;
};

class FolderTexts : public ::testing::TestWithParam<FolderCase> {};

// The base matters only for what the text leaves out: "..\lib" on C:\src\app climbs out of app and
// gives C:\src\lib, "\tmp" takes just the drive from E:\src, and "c:" ignores D:\x altogether.
TEST_P(FolderTexts, AreCleanedAsTheSystemReadsThem) {
    EXPECT_EQ(platform::normalizeFolderPath(GetParam().text, GetParam().base), GetParam().clean);
}

// GoogleTest builds the test names from the rows' names, so a new row needs a unique one of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Windows, FolderTexts,
    ::testing::Values(
        FolderCase{"DriveRoot", "C:\\", "D:\\x", "C:\\"},
        FolderCase{"DriveAlone", "c:", "D:\\x", "C:\\"},
        FolderCase{"LowerCaseDrive", "d:\\src\\.\\a\\..\\b\\", "C:\\", "D:\\src\\b"},
        FolderCase{"SlashesAsSeparators", "C:/src//kwelt/", "C:\\", "C:\\src\\kwelt"},
        FolderCase{"AboveTheRootStaysAtIt", "C:\\..\\..", "C:\\", "C:\\"},
        FolderCase{"RelativeToBase", "..\\lib", "C:\\src\\app", "C:\\src\\lib"},
        FolderCase{"RootOfBaseDrive", "\\tmp", "E:\\src", "E:\\tmp"},
        FolderCase{"Share", "\\\\server\\share\\a\\..\\b", "C:\\", "\\\\server\\share\\b"},
        FolderCase{"ShareRoot", "//server/share/", "C:\\", "\\\\server\\share"},
        FolderCase{"ShareAboveItsRootStaysAtIt", "\\\\server\\share\\..", "C:\\",
                   "\\\\server\\share"},
        FolderCase{"RelativeToAShare", "x", "\\\\server\\share\\a", "\\\\server\\share\\a\\x"},
        // 表 is 0x95 0x5C: its second byte is no separator.
        FolderCase{"SecondByteIsNoSeparator", ansi("C:\\表\\..\\ソ\\"), "C:\\", ansi("C:\\ソ")},
        FolderCase{"SecondByteAtTheEnd", ansi("C:\\a\\表"), "C:\\", ansi("C:\\a\\表")}),
    [](const auto& p) { return std::string(p.param.name); });

// A drive root already ends in a backslash while a share root does not, so the separator has to
// depend on how the parent ends.
TEST(WindowsBrowsing, SubfoldersOfADriveRootHaveOneBackslash) {
    EXPECT_EQ(platform::subfolderPath("C:\\", "src"), "C:\\src");
    EXPECT_EQ(platform::subfolderPath("C:\\src", ansi("表")), ansi("C:\\src\\表"));
    EXPECT_EQ(platform::subfolderPath("\\\\server\\share", "a"), "\\\\server\\share\\a");
}

TEST(WindowsBrowsing, MountPointIsTheDriveOrShareHoldingAFolder) {
    const std::vector<std::string> points{"C:\\", "D:\\", "\\\\server\\share"};
    EXPECT_EQ(platform::mountPointOf("C:\\", points), "C:\\");
    // Drive letters match in either case, and the answer is spelled as in the list.
    EXPECT_EQ(platform::mountPointOf("c:\\src\\a", points), "C:\\");
    EXPECT_EQ(platform::mountPointOf("D:\\x", points), "D:\\");
    EXPECT_EQ(platform::mountPointOf("\\\\server\\share\\a", points), "\\\\server\\share");
    // Sharing the leading characters is not enough: "shared" begins with "share" but is another
    // share, so a match has to end where a path component ends.
    EXPECT_EQ(platform::mountPointOf("\\\\server\\shared", points), "");
    EXPECT_EQ(platform::mountPointOf("E:\\x", points), "");
}

TEST(WindowsBrowsing, DrivesAreListedByTheirRoots) {
    const std::vector<std::string> drives = platform::mountPoints();
    ASSERT_FALSE(drives.empty());
    // Needs a system with a C: drive, as Wine and ordinary Windows set-ups have.
    EXPECT_NE(std::find(drives.begin(), drives.end(), "C:\\"), drives.end());
    for (const std::string& d : drives) {
        // Letter, colon and backslash make three characters, so a share in the list would fail
        // here.
        EXPECT_EQ(d.size(), 3u) << d;
        EXPECT_EQ(d.substr(1), ":\\") << d;
    }
}

TEST(WindowsBrowsing, ChangingFolderGoesThereOrSaysWhyNot) {
    test::TempFolder t;
    // This name ends in the byte 0x5C, so trimming a trailing backslash byte by byte would cut the
    // character in half and miss the folder.
    test::makeFolder(t / ansi("表"));
    const std::string before = platform::currentDirectory();
    std::string reason;
    ASSERT_TRUE(platform::changeDirectory(t / ansi("表"), reason)) << reason;
    EXPECT_EQ(platform::currentDirectory(), t / ansi("表"));
    EXPECT_FALSE(platform::changeDirectory(t / "missing", reason));
    EXPECT_FALSE(reason.empty());
    // A failed change must leave the process in the folder entered before it, not back at the
    // starting one.
    EXPECT_EQ(platform::currentDirectory(), t / ansi("表"));
    ASSERT_TRUE(platform::changeDirectory(before, reason)) << reason;
}

TEST(WindowsStartFolder, IsUnderAppDataElseTheProfile) {
    EXPECT_EQ(platform::configFolderFrom("C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u"),
              "C:\\Users\\u\\AppData\\Roaming\\kwelt");
    EXPECT_EQ(platform::configFolderFrom(nullptr, "C:\\Users\\u"),
              "C:\\Users\\u\\AppData\\Roaming\\kwelt");
    // A relative value counts as absent, like null; otherwise the folder would move with the
    // current directory.
    EXPECT_EQ(platform::configFolderFrom("relative", "C:\\Users\\u"),
              "C:\\Users\\u\\AppData\\Roaming\\kwelt");
    // With neither value usable the answer is empty rather than a path relative to wherever the
    // program was started.
    EXPECT_EQ(platform::configFolderFrom("", ""), "");
    EXPECT_EQ(platform::configFolderFrom(nullptr, nullptr), "");
}

TEST(WindowsStartFolder, IsMadeWithTheFoldersAboveIt) {
    test::TempFolder t;
    const std::string before = platform::currentDirectory();
    // Three levels are missing at once, and the first two names both end in the byte 0x5C, so a
    // walk that cut the path at bytes would make the wrong folders.
    const std::string folder = t / ansi("表\\予\\kwelt");
    int reason = 0;
    ASSERT_TRUE(platform::enterFolderCreatingIt(folder, reason)) << reason;
    EXPECT_EQ(platform::currentDirectory(), folder);
    // Entered again when it is there already.
    ASSERT_TRUE(platform::enterFolderCreatingIt(folder, reason)) << reason;
    std::string why;
    ASSERT_TRUE(platform::changeDirectory(before, why)) << why;
}

TEST(WindowsStartFolder, AFileInTheWayIsRefused) {
    test::TempFolder t;
    test::writeFile(t / "file", "x");
    const std::string before = platform::currentDirectory();
    int reason = 0;
    EXPECT_FALSE(platform::enterFolderCreatingIt(t / "file\\kwelt", reason));
    EXPECT_NE(reason, 0);
    EXPECT_FALSE(platform::enterFolderCreatingIt("relative\\kwelt", reason));
    EXPECT_EQ(reason, ENOENT);
    // Neither refusal may leave the process moved, not even part of the way, which is also why
    // this test has nothing to restore.
    EXPECT_EQ(platform::currentDirectory(), before);
}

}  // namespace
}  // namespace kwelt
