// kwelt-count.exe with the libraries the Windows build now carries: versions
// read from a git repository (libgit2.dll, loaded beside the program) and
// workbooks (libxlsxwriter, linked in). The repository is made on the build
// machine by make_repository.sh (Wine has no git); the workbook is read back
// there by the xlsx check (openpyxl), against the CSV written beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "windows/windows_files.h"

namespace kwelt {
namespace {

// A folder of the build machine as Wine shows it: its root is drive Z:.
std::string fromBuildMachine(std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "Z:" + path;
}

const std::string& repository() {
    static const std::string path = fromBuildMachine(KWELT_GIT_REPOSITORY);
    return path;
}

// The lines of `text` one by one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The line that starts with `start`, "" when none does.
std::string lineStarting(const std::string& text, const std::string& start) {
    for (const std::string& line : linesOf(text))
        if (line.rfind(start, 0) == 0) return line;
    return {};
}

bool endsWith(const std::string& line, const std::string& end) {
    return line.size() >= end.size() &&
           line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// The versions and every count of the Linux build's report. (Its Japanese
// labels and the path below 表 are compared by the Linux tests: on Windows
// the diff's own labels and the paths read from a tree are not yet in the
// system's code page.)
TEST(WindowsGit, DiffOfTwoTagsGivesTheLinuxCounts) {
    // The CSV is the files' table: the header, three files, the totals.
    const test::Outcome o = test::runCount({"--diff", "v1", "v2"}, repository());
    ASSERT_EQ(o.status, 0u) << o.err;
    const std::vector<std::string> lines = linesOf(o.out);
    ASSERT_EQ(lines.size(), 5u) << o.out;
    EXPECT_EQ(lines[0].rfind("No.,", 0), 0u) << lines[0];
    EXPECT_TRUE(
        endsWith(lineStarting(o.out, "1,a.c,"), ",1,1,0,0,0,1,0,1,0,0,0,0,0,0,0,3,2,0,0,1"));
    EXPECT_TRUE(
        endsWith(lineStarting(o.out, "2,c.c,"), ",2,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    EXPECT_TRUE(endsWith(lineStarting(o.out, "3,"), ",0,0,0,0,0,0,0,0,0,0,3,0,2,1,0,0,0,0,0,0"));
    EXPECT_TRUE(endsWith(lines[4], ",,3,2,0,1,0,1,0,1,0,0,3,0,2,1,0,3,2,0,0,1")) << lines[4];

    // The summary names both commits and gives the Linux build's figures.
    const test::Outcome summary = test::runCount({"--diff", "--summary", "v1", "v2"}, repository());
    ASSERT_EQ(summary.status, 0u) << summary.err;
    EXPECT_NE(summary.out.find(",v1,bbc6a805164ad1d2f41b2ae396c7462c573ff60f,"), std::string::npos)
        << summary.out;
    EXPECT_NE(summary.out.find(",v2,87c7d5a7f7e6cd3c35e030dcf6218aa091337dff,"), std::string::npos)
        << summary.out;
    const std::vector<std::string> all = linesOf(summary.out);
    for (const char* kind : {",3,2,0,1,0", ",1,0,1,0,0", ",3,0,2,1,0", ",3,2,0,0,1"}) {
        bool found = false;
        for (const std::string& line : all) found = found || endsWith(line, kind);
        EXPECT_TRUE(found) << kind << "\n" << summary.out;
    }
}

// The dates are the local time of the machine, so each row is compared
// around its date.
TEST(WindowsGit, HistoryByCommitGivesTheLinuxCounts) {
    const test::Outcome o = test::runCount({"--history", "--by", "commit"}, repository());
    ASSERT_EQ(o.status, 0u) << o.err;
    const std::vector<std::string> lines = linesOf(o.out);
    ASSERT_EQ(lines.size(), 4u) << o.out;
    const std::string first = "bbc6a80516,bbc6a805164ad1d2f41b2ae396c7462c573ff60f,\"2024/01/0";
    const std::string second = "87c7d5a7f7,87c7d5a7f7e6cd3c35e030dcf6218aa091337dff,\"2024/02/0";
    EXPECT_EQ(lines[1].rfind(first, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(second, 0), 0u) << lines[2];
    const auto counts = [](const std::string& line) { return line.substr(line.rfind('"') + 1); };
    EXPECT_EQ(counts(lines[1]), ",2,7,2,3,1,1,7,2,3,1,1,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(counts(lines[2]), ",2,7,4,1,1,1,3,2,0,1,0,1,0,1,0,0,3,0,2,1,0");
    EXPECT_TRUE(endsWith(lines[3], ",,,,,,,,,10,4,3,2,1,1,0,1,0,0,3,0,2,1,0")) << lines[3];
}

TEST(WindowsGit, UnknownRevisionIsNamed) {
    const test::Outcome o = test::runCount({"--diff", "v1", "nosuchtag"}, repository());
    EXPECT_EQ(o.status, 2u) << o.out;
    EXPECT_NE(o.err.find("nosuchtag"), std::string::npos) << o.err;
}

TEST(WindowsGit, FolderOutsideARepositoryIsNamed) {
    test::TempFolder t;
    const test::Outcome o = test::runCount({"--diff", "v1", "v2"}, t.path());
    EXPECT_NE(o.status, 0u);
    EXPECT_NE(o.err.find("repository"), std::string::npos) << o.err;
}

// Read back on the build machine (xlsx_matches_csv.py, the test
// windows_workbook_matches_csv) against the CSV of the same count.
TEST(WindowsXlsx, WorkbookAndCsvOfACount) {
    const std::string out = fromBuildMachine(KWELT_WORKBOOK_FOLDER);
    ::CreateDirectoryA(out.c_str(), nullptr);
    ::DeleteFileA((out + "\\count.xlsx").c_str());
    test::Outcome o = test::runCount({"-f", "xlsx", "-o", out + "\\count.xlsx", "."}, repository());
    ASSERT_EQ(o.status, 0u) << o.err;
    EXPECT_EQ(test::readFile(out + "\\count.xlsx").substr(0, 4), std::string("PK\x03\x04", 4));
    o = test::runCount({"--encoding", "utf-8", "-o", out + "\\count.csv", "."}, repository());
    ASSERT_EQ(o.status, 0u) << o.err;
    EXPECT_NE(test::readFile(out + "\\count.csv").find("c.c,2,1,0,1,0"), std::string::npos);
}

TEST(WindowsXlsx, ReadOnlyWorkbookIsRefusedAndKept) {
    test::TempFolder t;
    test::writeFile(t / "old.xlsx", "old");
    ::SetFileAttributesA((t / "old.xlsx").c_str(), FILE_ATTRIBUTE_READONLY);
    const test::Outcome o = test::runCount({"-f", "xlsx", "-o", t / "old.xlsx", "."}, repository());
    EXPECT_EQ(o.status, 1u) << o.err;
    EXPECT_NE(o.err.find("read-only"), std::string::npos) << o.err;
    EXPECT_EQ(test::readFile(t / "old.xlsx"), "old");
}

}  // namespace
}  // namespace kwelt
