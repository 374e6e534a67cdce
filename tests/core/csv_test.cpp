// The result table's texts and the CSV bytes made from them, and the safe
// writer that puts them on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/csv.h"
#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"
#include "support/files.h"
#include "support/whole_file.h"
#include "support/written.h"

namespace {

// The name becomes the suffix of the test's own name, so it must be unique in the table and made
// of letters and digits. The field is the exact bytes expected, outer quotes included.
struct FieldCase {
    const char* name;
    std::string text;
    std::string field;
};

class CsvField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, QuotesOnlyWhenNeeded) {
    // The string starts empty, so the comparison covers exactly what one call appends, with no
    // separator before or after it.
    std::string out;
    kwelt::appendCsvField(out, GetParam().text);
    EXPECT_EQ(out, GetParam().field);
}

// A space, comma, double quote, tab, newline or byte 0x01 brings the quotes; a semicolon, byte
// 0x7F and the UTF-8 bytes of Japanese text do not. A quote inside is doubled, so /a"b".c becomes
// "/a""b"".c". The literal with the full-width space is split before b because a hex escape takes
// every hex digit that follows, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Quoting, CsvField,
    ::testing::Values(FieldCase{"PlainPath", "/src/main.c", "/src/main.c"},
                      FieldCase{"Empty", "", ""},
                      FieldCase{"JapaneseStaysBare", "/ソース/主.c", "/ソース/主.c"},
                      FieldCase{"FullWidthSpaceStaysBare",
                                "/a\xE3\x80\x80"
                                "b.c",
                                "/a\xE3\x80\x80"
                                "b.c"},
                      FieldCase{"Space", "/my src/a.c", "\"/my src/a.c\""},
                      FieldCase{"Comma", "/a,b.c", "\"/a,b.c\""},
                      FieldCase{"QuoteDoubled", "/a\"b\".c", "\"/a\"\"b\"\".c\""},
                      FieldCase{"Tab", "/a\tb.c", "\"/a\tb.c\""},
                      FieldCase{"ControlByte01", "/a\x01.c", "\"/a\x01.c\""},
                      FieldCase{"Byte7FStaysBare", "/a\x7f.c", "/a\x7f.c"},
                      FieldCase{"NewlineQuoted", "/a\nb.c", "\"/a\nb.c\""},
                      FieldCase{"Semicolon", "/a;b.c", "/a;b.c"}),
    [](const auto& p) { return std::string(p.param.name); });

// Makes the result of a run in which every file was read. Paths and counts must be of equal
// length, one count for each path in the same order.
kwelt::RunResult resultOf(std::vector<std::string> paths, std::vector<kwelt::LineCounts> counts) {
    kwelt::RunResult r;
    r.paths = std::move(paths);
    r.counts = std::move(counts);
    // Sized from r.paths, since the parameter was moved from above and its length no longer
    // counts.
    r.statuses.assign(r.paths.size(), kwelt::platform::OpenStatus::ok);
    for (const auto& c : r.counts) r.sums += c;
    return r;
}

// The tests with literal texts pin these bytes; the encoding and writer tests then use them as the
// expected content of a file.
std::string csvOf(const kwelt::RunResult& r) {
    return kwelt::test::writtenBytes(kwelt::ResultTable(r));
}

// The empty braces leave the output options at their defaults, so the file is expected to hold the
// same bytes as csvOf gives.
bool saveCsv(const std::string& path, const kwelt::RunResult& r, std::string* error) {
    return kwelt::saveOutput(path, *kwelt::findOutputFormat("csv"), kwelt::ResultTable(r), {},
                             error);
}

TEST(CsvText, NoFilesGivesHeaderAndZeroTotals) {
    // The total row has an empty number cell, hence its leading comma, and it is written even when
    // there is nothing to add up.
    EXPECT_EQ(csvOf(resultOf({}, {})),
              "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              ",合計,0,0,0,0,0\n");
}

TEST(CsvText, RowsInOrderWithTotalsLast) {
    // The five counts stand in the order of the header: total, effective, comment, macro, blank. A
    // path given twice stays two rows and is added twice, so the first total is 10 + 3 + 3 = 16.
    // Only the path with a space is quoted.
    auto r = resultOf({"/a b/x.c", "/y.h", "/y.h"},
                      {{10, 5, 2, 1, 2}, {3, 1, 1, 1, 0}, {3, 1, 1, 1, 0}});
    EXPECT_EQ(csvOf(r),
              "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "1,\"/a b/x.c\",10,5,2,1,2\n"
              "2,/y.h,3,1,1,1,0\n"
              "3,/y.h,3,1,1,1,0\n"
              ",合計,16,7,4,3,2\n");
}

TEST(ResultTable, NumbersArePlainDecimalBeyond32Bits) {
    // 5000000000 is above 4294967295, the largest unsigned 32-bit value; cut to 32 bits it would
    // show as 705032704.
    auto r = resultOf({"/big.c"}, {{5000000000LL, 5000000000LL, 0, 0, 0}});
    kwelt::ResultTable table(r);
    // Row 1 is the one file and row 2 the totals; with three rows in all, row 0 is left for the
    // header.
    EXPECT_EQ(table.cellText(1, kwelt::Column::total), "5000000000");
    EXPECT_EQ(table.cellText(2, kwelt::Column::no), "");
    EXPECT_EQ(table.cellText(2, kwelt::Column::fileName), "合計");
    EXPECT_EQ(table.rowCount(), 3u);
}

// ---- encodings ---------------------------------------------------------------

std::string savedAs(kwelt::TextEncoding encoding, const kwelt::RunResult& r, bool* ok = nullptr,
                    std::string* error = nullptr) {
    kwelt::test::TempTree dir;
    // The file exists beforehand with known content, so the text returned tells the outcome: "old"
    // after a refused save, the new bytes after a good one.
    kwelt::test::writeAll(dir / "out.csv", "old");
    kwelt::OutputOptions options;
    options.encoding = encoding;
    std::string why;
    bool saved = kwelt::saveOutput(dir / "out.csv", *kwelt::findOutputFormat("csv"),
                                   kwelt::ResultTable(r), options, &why);
    if (ok != nullptr) *ok = saved;
    if (error != nullptr) *error = why;
    return kwelt::test::readAll(dir / "out.csv");
}

TEST(CsvEncoding, ByteOrderMarkThenTheSameBytes) {
    auto r = resultOf({"/ソース/a b.c"}, {{1, 1, 0, 0, 0}});
    EXPECT_EQ(savedAs(kwelt::TextEncoding::utf8Bom, r), "\xEF\xBB\xBF" + csvOf(r));
    EXPECT_EQ(savedAs(kwelt::TextEncoding::utf8, r), csvOf(r));
}

TEST(CsvEncoding, Cp932ConvertsHeaderLabelAndPaths) {
    // 表 and ソ end in byte 0x5C in CP932; the field is not quoted for it.
    auto r = resultOf({"/表/ソ,1.c"}, {{2, 1, 1, 0, 0}});
    std::string expected;
    // The whole UTF-8 text is converted at once, so its quotes were settled before any character
    // became CP932 bytes. The save must come to the same result.
    ASSERT_TRUE(kwelt::test::utf8ToCp932(csvOf(r), expected));
    EXPECT_EQ(savedAs(kwelt::TextEncoding::cp932, r), expected);
    // Here the quotes come from the comma in the path. Both 0x5C bytes are second halves of a
    // character and must come through single, not doubled like a backslash to be escaped.
    EXPECT_NE(expected.find("\"/\x95\x5C/\x83\x5C,1.c\""), std::string::npos);
    // "No.," takes four bytes, so the fifth is the lead byte of the first Japanese heading, which
    // shows that the header is converted too.
    EXPECT_EQ(expected.substr(0, 5), "No.,\x83");  // ファ
}

TEST(CsvEncoding, Cp932RefusesAPathItCannotHoldAndWritesNothing) {
    struct Case {
        const char* name;
        std::string path;
    };
    // A good path comes first each time, so a writer that sent out rows as it converted them would
    // have replaced the old file before it met the bad one.
    for (const Case& c : {Case{"emoji", "/\xF0\x9F\x98\x80.c"}, Case{"not UTF-8", "/\xFF.c"},
                          Case{"hangul", "/\xED\x95\x9C.c"}}) {
        bool ok = true;
        std::string error;
        std::string content =
            savedAs(kwelt::TextEncoding::cp932,
                    resultOf({"/a.c", c.path}, {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}), &ok, &error);
        EXPECT_FALSE(ok) << c.name;
        // The message must hold the path byte for byte, even where it is not valid UTF-8.
        EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(content, "old") << c.name << ": the old file stays";
    }
}

// ---- the writer --------------------------------------------------------------

using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

int entriesIn(const std::string& dir) {
    // The -A option counts hidden names but not . and .., so a temporary file whose name starts
    // with a dot is seen as well.
    std::string cmd = "ls -A '" + dir + "' | wc -l";
    FILE* p = ::popen(cmd.c_str(), "r");
    // A count that cannot be had stays -1, which no test expects, so it shows up as a failure.
    int n = -1;
    if (p != nullptr) {
        if (std::fscanf(p, "%d", &n) != 1) n = -1;
        ::pclose(p);
    }
    return n;
}

TEST(SafeWriter, ReplacesALongerFileWhole) {
    TempTree dir;
    std::string target = dir / "out.csv";
    // Far longer than the new CSV: writing over it without cutting it off would leave a tail of z.
    writeAll(target, std::string(10000, 'z'));
    std::string error;
    ASSERT_TRUE(saveCsv(target, resultOf({}, {}), &error)) << error;
    EXPECT_EQ(readAll(target), csvOf(resultOf({}, {})));
    EXPECT_EQ(entriesIn(dir.path()), 1) << "no temporary file left behind";
}

TEST(SafeWriter, KeepsTheModeOfTheFileItReplaces) {
    TempTree dir;
    std::string target = dir / "keep.csv";
    writeAll(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(kwelt::test::writeFileSafely(target, "new", nullptr));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits. A new file under the usual umask 022 would have 0644, so
    // 0640 has to come from the file replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeWriter, ThroughALinkReplacesTheTargetAndKeepsTheLink) {
    TempTree dir;
    std::string real = dir / "real.csv";
    std::string link = dir / "link.csv";
    writeAll(real, "old");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(kwelt::test::writeFileSafely(link, "new", nullptr));
    struct stat st;
    // lstat looks at the link itself where stat would follow it. A rename onto the link's own path
    // would leave a regular file here and "old" in the real one.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readAll(real), "new");
}

TEST(SafeWriter, MissingFolderFailsWithReason) {
    TempTree dir;
    std::string error;
    EXPECT_FALSE(saveCsv(dir / "no/such/out.csv", resultOf({}, {}), &error));
    EXPECT_NE(error.find("no/such/out.csv"), std::string::npos) << error;
    // The system's own reason, from ENOENT, must stand beside the path in the message.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(SafeWriter, FolderAsTargetFails) {
    TempTree dir;
    std::string error;
    EXPECT_FALSE(kwelt::test::writeFileSafely(dir.path(), "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(SafeWriter, DiskFullIsReportedNotHidden) {
    std::string error;
    // /dev/full can be opened, but writing to it gives ENOSPC, so the failure comes after the open
    // and must still reach the caller.
    EXPECT_FALSE(kwelt::test::writeFileSafely("/dev/full", "x", &error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0) << "the device is never replaced";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeWriter, DevicesAreWrittenInPlace) {
    // Putting a finished temporary file in the device's place would leave a regular file there,
    // which the type check below would catch.
    EXPECT_TRUE(kwelt::test::writeFileSafely("/dev/null", "x", nullptr));
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeWriter, FifoWithoutReaderFailsInsteadOfHanging) {
    TempTree dir;
    std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    // A plain open for writing waits on a FIFO until someone reads it. Nobody does here, so a
    // writer that waits would hang the test rather than fail it.
    EXPECT_FALSE(kwelt::test::writeFileSafely(fifo, "x", &error));
    struct stat st;
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is neither replaced nor removed";
}

TEST(SafeWriter, FailedWriteLeavesTheOldFile) {
    TempTree dir;
    std::string target = dir / "old.csv";
    writeAll(target, "precious");
    // Drives the output file step by step, because a write cannot easily be made to fail half way.
    // Until it is finished, the new text must stay out of the target.
    kwelt::platform::OutputFile out;
    ASSERT_TRUE(out.open(target));
    ASSERT_TRUE(out.write("half of the new"));
    out.abandon();  // what happens to a write that fails part-way
    EXPECT_EQ(readAll(target), "precious");
    // One entry is the target alone: abandoning also removes whatever held the partial text.
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

TEST(SafeWriter, NewFileGetsUmaskMode) {
    TempTree dir;
    std::string target = dir / "new.csv";
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test early. With 022 a new file gets 0666 less 022, which is 0644.
    mode_t old = ::umask(022);
    bool ok = kwelt::test::writeFileSafely(target, "x", nullptr);
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
