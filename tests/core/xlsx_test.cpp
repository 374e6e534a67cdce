// The xlsx format: the workbook read back cell by cell against the CSV of the
// same table, and failures that leave the target as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/display_text.h"
#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "support/files.h"
#include "support/xlsx_check.h"

namespace {

using kwelt::Column;
using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

kwelt::RunResult resultOf(std::vector<std::string> paths, std::vector<kwelt::LineCounts> counts) {
    kwelt::RunResult r;
    r.paths = std::move(paths);
    r.counts = std::move(counts);
    r.counts.resize(r.paths.size());
    r.statuses.assign(r.paths.size(), kwelt::platform::OpenStatus::ok);
    for (const auto& c : r.counts) r.sums += c;
    return r;
}

bool save(const std::string& path, const char* format, const kwelt::ResultTable& table,
          std::string* error) {
    return kwelt::saveOutput(path, *kwelt::findOutputFormat(format), table, {}, error);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct WorkbookCase {
    const char* name;
    kwelt::RunResult run;
    bool sorted = false;  // by total, descending
};

void PrintTo(const WorkbookCase& c, std::ostream* os) { *os << c.name; }

class XlsxWorkbook : public ::testing::TestWithParam<WorkbookCase> {};

TEST_P(XlsxWorkbook, EveryCellAsTheCsvHasIt) {
    const WorkbookCase& c = GetParam();
    kwelt::ResultTable table(c.run);
    if (c.sorted) table.sortBy(Column::total, true);
    TempTree dir;
    writeAll(dir / "out.xlsx", std::string(100000, 'x'));  // replaced whole
    std::string error;
    ASSERT_TRUE(save(dir / "out.csv", "csv", table, &error)) << error;
    ASSERT_TRUE(save(dir / "out.xlsx", "xlsx", table, &error)) << error;
    EXPECT_EQ(readAll(dir / "out.xlsx").substr(0, 4), "PK\x03\x04") << "a zip package";
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"out.csv", "out.xlsx"}))
        << "nothing left beside the target";
    EXPECT_EQ(kwelt::test::xlsxMismatches(dir / "out.xlsx", dir / "out.csv"), "");
}

const std::string kLongName = "/" + std::string(300, 'n') + ".c";  // wider than a column may be

INSTANTIATE_TEST_SUITE_P(
    Tables, XlsxWorkbook,
    ::testing::Values(
        WorkbookCase{"NoFiles", resultOf({}, {})},
        WorkbookCase{"PlainAndJapanese",
                     resultOf({"/src/main.c", "/ソース/主.c", "/src/main.c"},
                              {{10, 5, 2, 1, 2}, {3, 1, 1, 1, 0}, {10, 5, 2, 1, 2}})},
        WorkbookCase{"BytesThatAreNotUtf8",
                     resultOf({"/bad/\xE3\x81.c", "/bad/\xFF\xFE.h", "/bad/\xC0\xAF.c",
                               "/bad/\xED\xA0\x80.c", "/bad/\xE3\x81\xE3\x81\x82.c"},
                              {{1, 1, 0, 0, 0}, {2, 0, 2, 0, 0}, {}, {}, {}})},
        WorkbookCase{"CharactersAReaderWouldChange",
                     resultOf({"/c/\x01\x1F.c", "/c/cr\rlf\r\n.c", "/c/tab\t.c", " /lead/trail ",
                               "/c/_x0041_.c", "/c/_X00e9__x12_.c", "/c/\xEF\xBF\xBE\xEF\xBF\xBF.c",
                               "/c/<&>\"'.c", "/c/a,b \"q\".c"},
                              {})},
        WorkbookCase{
            "LongPathAndLargeCounts",
            resultOf({kLongName, "/big.c"},
                     {{1, 1, 0, 0, 0}, {5000000000, 4000000000, 600000000, 300000000, 100000000}})},
        WorkbookCase{"SortedRowsWrittenSorted",
                     resultOf({"/a.c", "/b.c", "/c.c", "/d.c"},
                              {{1, 1, 0, 0, 0}, {9, 9, 0, 0, 0}, {5, 0, 5, 0, 0}, {9, 0, 0, 9, 0}}),
                     true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(XlsxFailure, CellTooLongForASheetNamesTheCellAndKeepsTheTarget) {
    // Sheets hold at most 32,767 characters in a cell; a list file can name a
    // longer (unreadable) path.
    const kwelt::RunResult run = resultOf({"/ok.c", std::string(40000, 'p')}, {});
    TempTree dir;
    writeAll(dir / "out.xlsx", "old");
    std::string error;
    EXPECT_FALSE(save(dir / "out.xlsx", "xlsx", kwelt::ResultTable(run), &error));
    EXPECT_NE(error.find("cell B3"), std::string::npos) << error;
    EXPECT_EQ(readAll(dir / "out.xlsx"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.xlsx"});
}

TEST(XlsxFailure, MoreFilesThanASheetHoldsFailsBeforeWriting) {
    const kwelt::RunResult run = resultOf(std::vector<std::string>(1048575, "/f.c"), {});
    TempTree dir;
    writeAll(dir / "out.xlsx", "old");
    std::string error;
    EXPECT_FALSE(save(dir / "out.xlsx", "xlsx", kwelt::ResultTable(run), &error));
    EXPECT_EQ(error,
              "cannot write 1048575 files as a workbook: a sheet holds at most 1048574 files");
    EXPECT_EQ(readAll(dir / "out.xlsx"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.xlsx"});
}

// libxlsxwriter spools the rows through temporary files and never looks at
// what their writes return. A disk that fills up meanwhile (here: a file size
// limit, which fails writes as a full disk does, with no root needed) must
// fail the save with its reason and keep the old file, not give a workbook cut
// short. Run in a child so the limit holds for it alone. The checked spools
// reach the library only through the lxw_tmpfile this program exports to it
// (it is loaded at run time): without that export the library uses its own,
// unchecked, and a workbook cut short was saved.
TEST(XlsxFailure, TemporaryFolderFillingUpFailsTheSaveAndKeepsTheTarget) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) paths.push_back("/src/module" + std::to_string(i) + "/file.c");
    const kwelt::RunResult run =
        resultOf(paths, std::vector<kwelt::LineCounts>(3000, {9, 5, 2, 1, 1}));
    TempTree dir;
    writeAll(dir / "out.xlsx", "old");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{40 * 1024, 40 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
        std::string error;
        const bool saved = save(dir / "out.xlsx", "xlsx", kwelt::ResultTable(run), &error);
        (void)!::write(pipeFds[1], error.data(), error.size());
        ::_exit(saved ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string error;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        error.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "saved though its spool could not be written";
    EXPECT_NE(error.find("temporary file"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_TRUE(readAll(dir / "out.xlsx") == "old") << "the old file replaced";
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.xlsx"});
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string text;
};

class ValidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8, EachStrayByteBecomesOneReplacementCharacter) {
    EXPECT_EQ(kwelt::validUtf8(GetParam().bytes), GetParam().text);
}

#define FFFD "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(
    Bytes, ValidUtf8,
    ::testing::Values(Utf8Case{"Ascii", "/src/a.c", "/src/a.c"},
                      Utf8Case{"Japanese", "/ソース/主.c", "/ソース/主.c"},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      Utf8Case{"Cp932", "\x83\x5C.c", FFFD "\\.c"},
                      Utf8Case{"Truncated", "a\xE3\x81", "a" FFFD FFFD},
                      Utf8Case{"TruncatedThenValid", "\xE3\x81\xE3\x81\x82",
                               FFFD FFFD "\xE3\x81\x82"},
                      Utf8Case{"Overlong", "\xC0\xAF", FFFD FFFD},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
                      Utf8Case{"PastU10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
                      Utf8Case{"NoncharacterKept", "\xEF\xBF\xBF", "\xEF\xBF\xBF"}),
    [](const auto& p) { return std::string(p.param.name); });
#undef FFFD

}  // namespace
