// The Windows seams on real files, in code page 932: the directory search
// and folder expansion over Shift-JIS names whose second byte is "\", drive
// roots, the file input, the safe writer, and kwelt-count.exe end to end.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "analysis/CollectFiles.h"
#include "count/CVornAnalyze.h"
#include "platform/directory_search.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "support/whole_file.h"
#include "windows/windows_files.h"

namespace kwelt {
namespace {

using test::ansi;
using Paths = std::vector<std::string>;

// t\表\ソ.c, t\表\予\x.c, t\ア.c, t\ヂ.c, t\noext, t\隠\z.c (隠 hidden)
class WindowsTree : public ::testing::Test {
protected:
    // makeFolder creates one level at a time, so 表 must come before 表\予. 表, ソ and 予 all have 0x5C
    // as their second byte.
    void SetUp() override {
        test::makeFolder(t / ansi("表"));
        test::makeFolder(t / ansi("表\\予"));
        test::makeFolder(t / ansi("隠"));
        // Three lines: one of code, one comment, one empty. The tests below expect it as
        // 3,1,1,0,1, in the order total, effective, comment, macro, empty.
        test::writeFile(t / ansi("表\\ソ.c"), "int a;\r\n// c\r\n\r\n");
        test::writeFile(t / ansi("表\\予\\x.c"), "x;\ry;\n");  // a lone CR joins two lines
        test::writeFile(t / ansi("ア.c"), "#define A\n");
        test::writeFile(t / ansi("ヂ.c"), "int b;\n");
        test::writeFile(t / "noext", "/* c */\n");
        test::writeFile(t / ansi("隠\\z.c"), "z;\n");
        ::SetFileAttributesA((t / ansi("隠")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    }

    // For names written in UTF-8 here; plain ASCII names can go straight to `t /`.
    std::string at(std::string_view utf8) const { return t / ansi(utf8); }

    Paths collect(const std::string& folder, const std::string& masks, bool subfolders) {
        Paths paths;
        CollectFiles(folder, ansi(masks), &paths, subfolders);
        return paths;
    }

    // Googletest builds a new fixture for each test, so every test starts from its own tree, and
    // the destructor removes it even after a failure.
    test::TempFolder t;
};

// Keeps the order of the search, so comparing with a list checks the order too.
std::vector<std::string> names(const platform::SearchResult& result) {
    std::vector<std::string> out;
    for (const auto& entry : result.entries) out.push_back(entry.name);
    return out;
}

TEST_F(WindowsTree, SearchFindsNamesWithBackslashSecondBytes) {
    auto search = platform::makeDirectorySearch();
    const platform::SearchResult top = search->search(t / "*", platform::kAcceptAll);
    ASSERT_TRUE(top.opened);
    EXPECT_EQ(names(top),
              (Paths{".", "..", "noext", ansi("ア.c"), ansi("ヂ.c"), ansi("表"), ansi("隠")}));
    for (const auto& entry : top.entries) {
        const bool folder = (entry.attributes & platform::kAttrFolder) != 0;
        const bool hidden = (entry.attributes & platform::kAttrHidden) != 0;
        if (entry.name == ansi("表")) {
            EXPECT_TRUE(folder);
            EXPECT_FALSE(hidden);
        }
        if (entry.name == ansi("隠")) {
            EXPECT_TRUE(hidden);
        }
        if (entry.name == "noext") {
            EXPECT_FALSE(folder);
        }
    }
    // The folder whose name ends in 0x5C is searched like any other.
    const platform::SearchResult inside = search->search(at("表\\*.c"), platform::kAcceptAll);
    EXPECT_TRUE(inside.opened);
    EXPECT_EQ(names(inside), (Paths{ansi("ソ.c")}));
    EXPECT_TRUE(platform::isFolder(at("表").c_str()));
    EXPECT_FALSE(platform::isFolder(at("表\\ソ.c").c_str()));
}

TEST_F(WindowsTree, SearchLeavesOutHiddenWhereAsked) {
    auto search = platform::makeDirectorySearch();
    // Counted name by name, so other entries the search may return do not matter here.
    const Paths folders = names(search->search(t / "*", platform::kAcceptFolders));
    EXPECT_EQ(std::count(folders.begin(), folders.end(), ansi("隠")), 0);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), ansi("表")), 1);
}

TEST_F(WindowsTree, FolderIdentityTellsFoldersApart) {
    auto search = platform::makeDirectorySearch();
    const auto a = search->search(at("表\\*"), platform::kAcceptAll).folder;
    // Another spelling of the folder 表, so the identity has to come from the folder itself and not
    // from the text of the path.
    const auto again = search->search(at("表\\予\\..\\*"), platform::kAcceptAll).folder;
    const auto b = search->search(at("表\\予\\*"), platform::kAcceptAll).folder;
    EXPECT_EQ(a, again);
    EXPECT_FALSE(a == b);
}

TEST_F(WindowsTree, CollectFilesJoinsWithBackslashesAndKeepsNamesByteForByte) {
    // Files of subfolders come before the folder's own. z.c is absent because 隠 is hidden and is
    // not entered.
    EXPECT_EQ(collect(t.path(), "*.c", true),
              (Paths{at("表\\予\\x.c"), at("表\\ソ.c"), at("ア.c"), at("ヂ.c")}));
    // ア is 0x83 0x41 and ヂ is 0x83 0x61, the codes of "A" and "a" in the second byte. Ignoring
    // case byte by byte would take ヂ.c as well.
    EXPECT_EQ(collect(t.path(), "ア*.c", true), (Paths{at("ア.c")}));
    // Mask by mask within each folder: ソ.c is taken by both.
    EXPECT_EQ(collect(t.path(), "ソ*;?.c", true),
              (Paths{at("表\\予\\x.c"), at("表\\ソ.c"), at("表\\ソ.c"), at("ア.c"), at("ヂ.c")}));
    // A mask with a separator names another folder: nothing; 表 holds none.
    EXPECT_EQ(collect(t.path(), "表\\*.c", false), Paths{});
}

TEST_F(WindowsTree, StarDotStarTakesEveryEntry) {
    // noext matches though it has no dot. The hidden folder is listed as an entry here, although a
    // search through subfolders does not enter it.
    EXPECT_EQ(collect(t.path(), "*.*", false),
              (Paths{t / ".", t / "..", t / "noext", at("ア.c"), at("ヂ.c"), at("表"), at("隠")}));
}

TEST_F(WindowsTree, CountsDropCarriageReturns) {
    CVornAnalyze analyzer;
    analyzer.SetFileName(at("表\\ソ.c").c_str());
    EXPECT_EQ(analyzer.Analyze(), (LineCounts{3, 1, 1, 0, 1}));  // CR LF
    analyzer.SetFileName(at("表\\予\\x.c").c_str());
    // With the CR dropped the text is "x;y;" and one line end, hence one line of code.
    EXPECT_EQ(analyzer.Analyze(), (LineCounts{1, 1, 0, 0, 0}));  // a lone CR
    analyzer.SetFileName(at("表").c_str());
    // A folder or a device gives zero counts, just as an empty file would, so LastStatus has to
    // tell the reason.
    EXPECT_EQ(analyzer.Analyze(), LineCounts{});
    EXPECT_EQ(analyzer.LastStatus(), platform::OpenStatus::isFolder);
    analyzer.SetFileName("NUL");
    EXPECT_EQ(analyzer.Analyze(), LineCounts{});
    EXPECT_EQ(analyzer.LastStatus(), platform::OpenStatus::notRegular);
}

// ---- a drive root -------------------------------------------------------------------

// tools/wine-run.sh names a drive of the tests' own in KWELT_TEST_DRIVE.
TEST(WindowsDriveRoot, PathsBelowARootCarryTheDoubledBackslash) {
    const char* drive = std::getenv("KWELT_TEST_DRIVE");
    if (drive == nullptr) GTEST_SKIP() << "no test drive (KWELT_TEST_DRIVE)";
    const std::string root = std::string(drive) + "\\";
    // Wipes the whole drive, so the variable must name one that holds nothing else. It is given
    // without a backslash, as in "X:". The root itself cannot be removed, hence `keep`.
    test::removeTree(root, true);
    test::makeFolder(root + "lib");
    test::writeFile(root + "main.c", "int m;\n");
    test::writeFile(root + "lib\\" + ansi("表.c"), "int x;\n");
    Paths paths;
    CollectFiles(root, "*.c", &paths, true);
    // The root "X:\" already ends in a backslash and the join adds another, giving "X:\\main.c"
    // with two.
    EXPECT_EQ(paths, (Paths{root + "\\lib\\" + ansi("表.c"), root + "\\main.c"}));
    paths.clear();
    CollectFiles(root, "*.*", &paths, false);  // a root has no "." or ".."
    EXPECT_EQ(paths, (Paths{root + "\\lib", root + "\\main.c"}));
    CVornAnalyze analyzer;
    analyzer.SetFileName((root + "\\main.c").c_str());
    EXPECT_EQ(analyzer.Analyze().totalLines, 1);
    test::removeTree(root, true);
}

// ---- the safe writer ---------------------------------------------------------------------

TEST_F(WindowsTree, ReplacingAnExistingFileLeavesOnlyTheNewContent) {
    // The last 0x5C byte of this path is the second half of ソ, so a split that looked at bytes
    // alone would cut the character in two.
    const std::string target = at("表\\ソ.csv");  // a name to split at a real backslash
    // Far longer than the new content, so any remainder of the old file would show.
    test::writeFile(target, std::string(5000, 'o'));
    std::string error;
    ASSERT_TRUE(test::writeFileSafely(target, "new\n", &error)) << error;
    EXPECT_EQ(test::readFile(target), "new\n");
    // The full listing also shows that no temporary file stayed behind.
    EXPECT_EQ(test::namesIn(at("表")), (Paths{ansi("ソ.c"), ansi("ソ.csv"), ansi("予")}));
}

TEST_F(WindowsTree, ReadOnlyTargetIsRefusedAndKept) {
    const std::string target = t / "kept.csv";
    test::writeFile(target, "old\n");
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string error;
    EXPECT_FALSE(test::writeFileSafely(target, "new\n", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(test::readFile(target), "old\n");
    // The five entries SetUp makes at the top, the hidden one included, and kept.csv.
    EXPECT_EQ(test::namesIn(t.path()).size(), 6u);  // no temporary file left
}

TEST_F(WindowsTree, AbandonedWriteLeavesNothing) {
    {
        // The inner block makes the destructor run before the folder is listed; nothing here
        // completes the write.
        platform::OutputFile out;
        ASSERT_TRUE(out.open(t / "never.csv"));
        ASSERT_TRUE(out.write("half"));
    }
    EXPECT_EQ(test::namesIn(t.path()).size(), 5u);
}

TEST(WindowsOutput, DevicesAreWrittenInPlace) {
    std::string error;
    EXPECT_TRUE(test::writeFileSafely("NUL", "x\n", &error)) << error;
}

TEST_F(WindowsTree, FolderAsOutputIsRefused) {
    std::string error;
    EXPECT_FALSE(test::writeFileSafely(at("表"), "x\n", &error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
}

// ---- kwelt-count.exe ------------------------------------------------------------------------

TEST_F(WindowsTree, CsvOnStandardOutputIsCp932ByteForByte) {
    // The program runs inside the tree and counts ".", so the rows start with ".\" and the
    // changing name of the temporary folder stays out of them.
    const test::Outcome o = test::runCount({"-r", "-m", "*.c", "."}, t.path());
    EXPECT_EQ(o.status, 0u) << o.err;
    // Compared as bytes: lines must end in LF without CR. The totals add up the rows, as in
    // 1+3+1+1 = 6 lines and 1+1+0+1 = 3 effective ones.
    EXPECT_EQ(o.out, ansi("No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
                          "1,.\\表\\予\\x.c,1,1,0,0,0\n"
                          "2,.\\表\\ソ.c,3,1,1,0,1\n"
                          "3,.\\ア.c,1,0,0,1,0\n"
                          "4,.\\ヂ.c,1,1,0,0,0\n"
                          ",合計,6,3,1,1,1\n"));
}

TEST_F(WindowsTree, FolderTargetEndingInBackslashSecondByte) {
    // In quotes this argument ends in 0x5C and then the closing quote, which a parser going byte
    // by byte would read as an escaped quote.
    const test::Outcome o = test::runCount({ansi("表"), "-m", "*.c"}, t.path());
    EXPECT_EQ(o.status, 0u) << o.err;
    EXPECT_NE(o.out.find(ansi("表\\ソ.c,3,1,1,0,1")), std::string::npos) << o.out;
}

TEST_F(WindowsTree, JsonPathsAreUtf8) {
    const test::Outcome o = test::runCount({"-f", "json", ansi("ア.c")}, t.path());
    EXPECT_EQ(o.status, 0u) << o.err;
    // The name goes in as code page 932 but is expected as the UTF-8 of this source, hence no
    // ansi() around it.
    EXPECT_NE(o.out.find("\"path\": \"ア.c\""), std::string::npos) << o.out;
}

TEST_F(WindowsTree, OutputToNulWritesNothingAnywhere) {
    const test::Outcome o = test::runCount({"-o", "NUL", "-r", "."}, t.path());
    EXPECT_EQ(o.status, 0u) << o.err;
    EXPECT_EQ(o.out, "");
    // Still the five entries of SetUp: no file named NUL has appeared among them.
    EXPECT_EQ(test::namesIn(t.path()).size(), 5u);
}

TEST_F(WindowsTree, OutputReplacesAnExistingFileButNotAReadOnlyOne) {
    test::writeFile(t / "out.csv", std::string(5000, 'o'));
    test::Outcome o = test::runCount({"-o", "out.csv", ansi("ヂ.c")}, t.path());
    EXPECT_EQ(o.status, 0u) << o.err;
    // The relative "out.csv" is resolved in the folder the program runs in. A file named directly
    // is listed without ".\".
    EXPECT_EQ(test::readFile(t / "out.csv"),
              ansi("No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
                   "1,ヂ.c,1,1,0,0,0\n,合計,1,1,0,0,0\n"));

    ::SetFileAttributesA((t / "out.csv").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string before = test::readFile(t / "out.csv");
    // Counts a different file than before, so an overwritten out.csv could not pass for the old
    // one.
    o = test::runCount({"-o", "out.csv", ansi("ア.c")}, t.path());
    EXPECT_EQ(o.status, 1u);
    EXPECT_NE(o.err.find("read-only"), std::string::npos) << o.err;
    EXPECT_EQ(test::readFile(t / "out.csv"), before);
}

}  // namespace
}  // namespace kwelt
