// kwelt-count end to end: the program as a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/run_kwelt_count.h"
#include "support/csv_rows.h"
#include "support/files.h"
#include "support/xlsx_check.h"

namespace {

using kwelt::test::Outcome;
using kwelt::test::readAll;
using kwelt::test::writeAll;

// Every test starts from a fresh temporary tree holding three small sources whose line counts are
// known by hand. A test adds the files it needs, starts the real executable through run() or,
// under a process limit, through atProcessLimit(), and compares exit status, standard output and
// standard error. Paths go in through p() and are expected back in the same spelling, so expected
// text is built with p() as well. Comparisons between runs take a one-job run or a CSV of the same
// targets as the reference.
class KweltCount : public ::testing::Test {
protected:
    // The parent folder is made before its child, since mkdir creates one level. The space in "my
    // lib" and the comma in "x,y.cpp" make later tests cover argument quoting and CSV quoting as
    // well.
    void SetUp() override {
        ::mkdir((dir_ + "/src").c_str(), 0755);
        ::mkdir((dir_ + "/src/my lib").c_str(), 0755);
        // Expected as 5 lines: 1 macro (#include), 1 blank, 2 effective ("int main(void) {" and
        // "}") and 1 comment. The line "return 0; // ok" holds code and a comment and counts as
        // the comment line, so the four kinds add up to the total.
        writeAll(dir_ + "/src/main.c",
                 "#include \"a.h\"\n\nint main(void) {\n  return 0; // ok\n}\n");
        // Expected as 2 lines: 1 comment, 1 macro, nothing effective. Many tests below rely on
        // this "2,0,1,1,0".
        writeAll(dir_ + "/src/a.h", "/* header */\n#define A 1\n");
        // CRLF endings: expected as 1 effective line and 1 blank one, so a lone carriage return
        // must not count as content.
        writeAll(dir_ + "/src/my lib/x,y.cpp", "int f() { return \"s\"[0]; }\r\n\r\n");
    }

    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        return kwelt::test::runKweltCount(args, dir_, input);
    }
    std::string p(const std::string& rel) const { return dir_ + "/" + rel; }

    // Runs `body` in a child where the system refuses every new thread or
    // process: an ordinary user (root is not held to the limit) at a process
    // limit of 0. `body` runs with standard output and error on pipes and
    // either execs or returns the child's exit status.
    static Outcome atProcessLimit(const std::function<int()>& body) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return {-1, "", "pipe failed"};
        // From here to the exec or _exit the child is a copy of the test program. It leaves
        // through _exit, so it neither runs the parent's exit handlers nor flushes buffered output
        // a second time.
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(err[0]);
            // The group is given up first, because after setuid the process no longer has the
            // right to change it. Status 120 here and 121 below mark a failed set-up, apart from
            // anything body returns in this file.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
            // Both the soft and the hard limit are 0, so the child, no longer root, cannot raise
            // it again. The limit survives exec and therefore holds for the program under test.
            const rlimit none{0, 0};
            if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(121);
            ::_exit(body());
        }
        ::close(out[1]);
        ::close(err[1]);
        // Reads until end of file, which comes once every write end is closed. That is why the
        // parent closes its own copies of out[1] and err[1] first; with them open, this loop would
        // wait for ever.
        auto drain = [](int fd) {
            std::string text;
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<std::size_t>(got));
            ::close(fd);
            return text;
        };
        // Braced initialisers run left to right, so output is drained before errors, and the
        // child's error text has to fit in the pipe until its output ends. Waiting comes after
        // both reads: a child blocked on a full pipe would never exit.
        Outcome o{-1, drain(out[0]), drain(err[0])};
        int raw = 0;
        ::waitpid(child, &raw, 0);
        // A child ended by a signal, such as an abort, gives -1, which no normal exit status can
        // equal.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return o;
    }

    kwelt::test::TempTree tree_{"kwelt-cli"};
    // Initialised from tree_, so it has to stay declared after it: members are built in
    // declaration order.
    const std::string dir_ = tree_.path();
};

TEST_F(KweltCount, CsvIsTheExportFormat) {
    Outcome o = run({p("src/main.c"), p("src/my lib/x,y.cpp"), p("src/a.h")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Rows follow the arguments, not the alphabet, and just the path with a comma is quoted. The
    // totals row has an empty number cell and sums each column: 5+2+2=9 lines, 2+1+0=3 effective,
    // 1+0+1=2 comment, 1+0+1=2 macro and 1+1+0=2 blank.
    EXPECT_EQ(o.out,
              "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "1," +
                  p("src/main.c") +
                  ",5,2,1,1,1\n"
                  "2,\"" +
                  p("src/my lib/x,y.cpp") +
                  "\",2,1,0,0,1\n"
                  "3," +
                  p("src/a.h") +
                  ",2,0,1,1,0\n"
                  ",合計,9,3,2,2,2\n");
}

// Folders expand like the window's folder analysis: subfolders first (by
// default, or with -r), then the folder's own files mask by mask; files and
// folders mix in command-line order, and a file reached twice is counted twice.
TEST_F(KweltCount, FolderTargetsExpandInOrder) {
    writeAll(p("src/b.c"), "b;\n");
    // A .txt file matches none of the default masks, so it must appear in none of the lists below.
    writeAll(p("src/notes.txt"), "text\n");
    auto rowsOf = [](const std::string& csv) { return kwelt::test::csvPaths(csv); };
    Outcome flat = run({"--no-recursive", p("src")});
    ASSERT_EQ(flat.status, 0) << flat.err;
    // a.h comes last although its name sorts first: *.c stands before *.h in the mask list, and
    // names are ordered within one mask.
    EXPECT_EQ(rowsOf(flat.out),
              (std::vector<std::string>{p("src/b.c"), p("src/main.c"), p("src/a.h")}));

    Outcome byDefault = run({p("src")});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(rowsOf(byDefault.out),
              (std::vector<std::string>{"\"" + p("src/my lib/x,y.cpp") + "\"", p("src/b.c"),
                                        p("src/main.c"), p("src/a.h")}));

    // The masks drop main.c and b.c from the folder, while a.h appears twice, once as a named file
    // and once through src.
    Outcome deep = run({"-r", p("src/a.h"), p("src"), "-m", "*.cpp;*.h"});
    ASSERT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(rowsOf(deep.out),
              (std::vector<std::string>{p("src/a.h"), "\"" + p("src/my lib/x,y.cpp") + "\"",
                                        p("src/a.h")}));

    // An empty mask list is accepted and matches nothing. The run still succeeds, and the message
    // on standard error is the one sign that no file was found.
    Outcome none = run({"-m", "", p("src")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(rowsOf(none.out), std::vector<std::string>{});
    EXPECT_EQ(none.err, "kwelt-count: no file matched (mask list '')\n");
}

// Mistakes that used to pass without a word: an --exclude that left nothing
// out in any target is named (the run goes on, its status unchanged), and
// so is a count that found no file; the forms users write mean what they
// mean.
TEST_F(KweltCount, QuietMistakesAreNamed) {
    ::mkdir(p("src/third_party").c_str(), 0755);
    writeAll(p("src/third_party/t.c"), "int t;\n");
    // With t.c added the tree holds four sources, so 3 rows mean third_party was left out and 2
    // that a.h went too. "third_party,test" is one pattern, not a list, and keeps all 4. For
    // "./main.c" the first target gives 1 row and src gives 3; a match in one target is enough to
    // silence the message. In the last case *.cpp is reported although x,y.cpp exists, because the
    // mask *.py never selected it.
    const struct {
        std::vector<std::string> args;
        std::size_t rows;
        std::string err;
    } cases[] = {
        {{"--exclude", "./third_party", "-r", p("src")}, 3, ""},
        {{"--exclude", "**/third_party", "-r", p("src")}, 3, ""},
        {{"--exclude", "third_party/", "--exclude", "*.h", "-r", p("src")}, 2, ""},
        {{"--exclude", "third_party,test", "-r", p("src")},
         4,
         "kwelt-count: --exclude 'third_party,test' matched nothing in any target\n"},
        {{"--exclude", "./main.c", "-r", p("src/my lib"), p("src")}, 4, ""},
        {{"--exclude", "gone", "--exclude", "*.cpp", "-m", "*.py", p("src")},
         0,
         "kwelt-count: --exclude 'gone' matched nothing in any target\n"
         "kwelt-count: --exclude '*.cpp' matched nothing in any target\n"
         "kwelt-count: no file matched (mask list '*.py')\n"},
    };
    // Each argument list begins with --exclude, so args[1] is its first pattern and serves as the
    // label of the case.
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0) << c.args[1];
        EXPECT_EQ(kwelt::test::csvPaths(o.out).size(), c.rows) << c.args[1];
        EXPECT_EQ(o.err, c.err) << c.args[1];
    }
}

// A file that cannot be found keeps its numbered row, filled with zeros, so the numbering still
// follows the command line. Status 3 and the message tell it from a file that is really empty.
TEST_F(KweltCount, MissingFileGetsZerosAndAMessage) {
    Outcome o = run({p("src/gone.c"), p("src/a.h")});
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.out.find("1," + p("src/gone.c") + ",0,0,0,0,0\n"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(p("src/gone.c") + ": no such file"), std::string::npos) << o.err;
}

TEST_F(KweltCount, FilesFromKeepsCommandLineOrder) {
    // The list mixes a CRLF ending, an empty line and an LF ending. It must give exactly two
    // entries, without a carriage return in the first path and without an entry for the empty
    // line.
    writeAll(p("list"), p("src/a.h") + "\r\n\n" + p("src/main.c") + "\n");
    // Each list is expanded at the place of its option: main.c, then two paths from the file, then
    // one from standard input ("-"), then a.h.
    Outcome o = run({p("src/main.c"), "--files-from", p("list"), "--files-from", "-", p("src/a.h")},
                    p("src/my lib/x,y.cpp") + "\n");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::vector<std::string> paths;
    // Searching for the comma from index 3 skips the one after a single-digit number, so
    // "1,PATH,5,..." is cut to "1,PATH". In the header the comma at index 3 itself matches and
    // leaves "No.". The quoted path is cut at the comma inside its name, which is why row 4 is
    // expected to end in "x".
    std::string line;
    while (std::getline(lines, line)) paths.push_back(line.substr(0, line.find(",", 3)));
    EXPECT_EQ(paths, (std::vector<std::string>{"No.", "1," + p("src/main.c"), "2," + p("src/a.h"),
                                               "3," + p("src/main.c"), "4,\"" + p("src/my lib/x"),
                                               "5," + p("src/a.h"), ",合計"}));
}

TEST_F(KweltCount, JobsDoNotChangeTheBytes) {
    std::vector<std::string> args;
    for (int i = 0; i < 300; ++i) {
        std::string name = p("src/f" + std::to_string(i) + ".c");
        // Between 0 and 12 blank lines lead each file, so neighbouring rows differ and a result
        // stored under the wrong file changes the output.
        writeAll(name, std::string(static_cast<std::size_t>(i % 13), '\n') + "x;\n// c\n#d\n");
        args.push_back(name);
    }
    for (const char* format : {"csv", "table", "json"}) {
        std::vector<std::string> one = {"-f", format, "-j", "1"};
        std::vector<std::string> four = {"-f", format, "--jobs", "4"};
        one.insert(one.end(), args.begin(), args.end());
        four.insert(four.end(), args.begin(), args.end());
        Outcome a = run(one);
        Outcome b = run(four);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.out, b.out) << format;
    }
}

// A file large enough to be counted in pieces on several threads gives the
// bytes of one job: here a comment open over a third of it, then code whose
// string flag no piece can guess, then a 0x1A with lines behind it.
TEST_F(KweltCount, ALargeFileInPiecesGivesTheBytesOfOneJob) {
    // The comment runs to 12 MiB and the code on to 36 MiB, so a piece that starts inside the
    // first third sees plain text and cannot tell from its own bytes that a comment is open.
    std::string bytes = "/*\n";
    const std::string comment = "comment text\n";
    while (bytes.size() < (12u << 20)) bytes += comment;
    bytes += "*/\n";
    // The quote in the first line is never closed, and the block comment spans two lines.
    // Repeating this text puts such carried-over states, along with CRLF and LF blanks, at many
    // possible cut points.
    const std::string code = "s = \"q;\n#define X 1\nint y; /* z\n */\n\r\n// c\n\n";
    while (bytes.size() < (36u << 20)) bytes += code;
    bytes += "x;\n\x1a" + code;
    const std::string big = writeAll(p("src/big.c"), bytes);
    bytes.clear();
    // The one-job run is the reference, so it must succeed first; otherwise two equal failures
    // could pass for agreement.
    const Outcome one = run({"-f", "csv", "-j", "1", big});
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* jobs : {"2", "3"}) {
        const Outcome many = run({"-f", "csv", "-j", jobs, big});
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(many.out, one.out) << "-j " << jobs;
    }
}

// Folder targets are counted while they are still being read; however many
// jobs count them, the bytes are those of one job over the finished list.
TEST_F(KweltCount, FolderTargetsGiveTheSameBytesWithAnyJobs) {
    for (int d = 0; d < 8; ++d) {
        const std::string folder = p("src/d" + std::to_string(d));
        ::mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 40; ++f) {
            // Every fourth file is a header, giving 10 .h and 30 .c in each folder, so the order
            // by mask matters. The sum d + f shifts the number of blank lines from folder to
            // folder, which makes files of the same name differ.
            writeAll(folder + "/f" + std::to_string(f) + (f % 4 == 0 ? ".h" : ".c"),
                     std::string(static_cast<std::size_t>((d + f) % 9), '\n') + "x;\n// c\n#d\n");
        }
    }
    // The list names both a file and a folder. Together with the targets below, d2, d3, main.c and
    // a.h are each reached twice and have to be counted twice, in the same places for any number
    // of jobs.
    writeAll(p("list"), p("src/main.c") + "\n" + p("src/d3") + "\n");
    const std::vector<std::string> targets = {
        "-r", p("src"), p("src/a.h"), "--files-from", p("list"), p("src/d2"), p("src/gone.c")};
    for (const char* format : {"csv", "json"}) {
        std::vector<std::string> one = {"-f", format, "-j", "1"};
        one.insert(one.end(), targets.begin(), targets.end());
        const Outcome expected = run(one);
        for (const char* jobs : {"2", "4"}) {
            std::vector<std::string> many = {"-f", format, "-j", jobs};
            many.insert(many.end(), targets.begin(), targets.end());
            const Outcome o = run(many);
            // The status and messages are compared with the one-job run as well, because
            // src/gone.c must be reported alike however the work is shared out.
            EXPECT_EQ(o.status, expected.status) << format << " -j " << jobs;
            EXPECT_EQ(o.out, expected.out) << format << " -j " << jobs;
            EXPECT_EQ(o.err, expected.err) << format << " -j " << jobs;
        }
    }
    // A list that fails after a folder has been counted writes nothing.
    const Outcome failed = run({"-r", p("src"), "--files-from", p("no-such-list")});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("cannot read list"), std::string::npos) << failed.err;
}

// Under a process limit no thread can be started; kwelt-count then counts on
// its own thread and writes the same bytes, instead of ending in an abort.
TEST_F(KweltCount, CountsAloneWhereNoThreadCanStart) {
    // Finds out whether the limit really refuses threads on this system. 1 means refused; 0 means
    // a thread started, and 120, 121 or -1 that the set-up failed. For anything but 1 the test is
    // skipped, since it would prove nothing.
    const Outcome probe = atProcessLimit([] {
        try {
            std::thread([] {}).join();
            return 0;
        } catch (const std::system_error&) {
            return 1;
        }
    });
    if (probe.status != 1) GTEST_SKIP() << "threads are not refused here (" << probe.status << ")";

    for (int f = 0; f < 30; ++f)
        writeAll(p("src/f" + std::to_string(f) + ".c"),
                 std::string(static_cast<std::size_t>(f), ';') + "\n");
    // The reference is made without the limit, so the runs below must give the output of an
    // ordinary run.
    const Outcome expected = run({"-r", "-j", "1", p("src"), p("src/a.h")});
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const char* jobs : {"1", "4"}) {
        // The program is executed directly, without a shell or helper in between, because under
        // the limit the child could not start another process. The strings are locals that stay
        // alive until execv has copied the arguments.
        const Outcome o = atProcessLimit([&] {
            const std::string exe = KWELT_COUNT_EXE;
            const std::string j = jobs;
            const std::string folder = p("src");
            const std::string file = p("src/a.h");
            const char* argv[] = {exe.c_str(),    "-r",         "-j",   j.c_str(),
                                  folder.c_str(), file.c_str(), nullptr};
            // Under AddressSanitizer the leak check at exit needs a thread of
            // its own, which the limit refuses as well.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Appended to the settings already in the environment, so those remain in force.
            const std::string options =
                std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
            ::execv(exe.c_str(), const_cast<char* const*>(argv));
            // Reached when execv fails, since on success it does not return.
            return 127;
        });
        EXPECT_EQ(o.status, 0) << "-j " << jobs << ": " << o.err;
        EXPECT_EQ(o.out, expected.out) << "-j " << jobs;
    }
}

TEST_F(KweltCount, TableAndJsonFormats) {
    Outcome t = run({"--format", "table", p("src/a.h")});
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("合計"), std::string::npos);
    EXPECT_NE(t.out.find(p("src/a.h")), std::string::npos);

    // The report's time fixed, as it states it.
    Outcome j = kwelt::test::runKweltCountIn(dir_, {"-f", "json", p("src/a.h")}, dir_,
                                             "TZ=UTC SOURCE_DATE_EPOCH=0");
    EXPECT_EQ(j.status, 0);
    // The whole text is compared, so key order, spacing and indentation are held fixed along with
    // the figures. "subfolders" is true although -r is not given, because that is the default.
    EXPECT_EQ(j.out,
              "{\n  \"schema\": 1,\n  \"view\": \"files\",\n"
              "  \"report\": {\"masks\": \"*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;"
              "*.inl;*.ipp;*.tcc\", \"subfolders\": true, \"exclusions\": [], \"tracked_only\": "
              "false, \"program\": \"Kwelt-Strandel " KWELT_DISPLAY_VERSION " (" KWELT_VERSION
              ")\", \"time\": \"1970-01-01T00:00:00+00:00\"},\n"
              "  \"files\": [\n    {\"no\": 1, "
              "\"path\": \"" +
                  p("src/a.h") +
                  "\", \"status\": \"ok\", \"total\": 2, \"effective\": 0, \"comment\": 1, "
                  "\"macro\": 1, \"blank\": 0}\n  ],\n  \"totals\": {\"files\": 1, \"total\": 2, "
                  "\"effective\": 0, \"comment\": 1, \"macro\": 1, \"blank\": 0}\n}\n");
}

TEST_F(KweltCount, XlsxHoldsTheCsvOfTheSameRun) {
    writeAll(p("src/\xE3\x81 bad.c"), "x;\n");  // not UTF-8: U+FFFD in the workbook
    // An older and unrelated file stands at the target: the workbook has to replace it, not fail
    // on it or keep part of it.
    writeAll(p("out.xlsx"), std::string(5000, '#'));
    Outcome csv = run({"-r", "-o", p("out.csv"), p("src"), p("src/a.h")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    Outcome xlsx =
        run({"-r", "-f", "xlsx", "-j", "4", "-o", p("out.xlsx"), p("src"), p("src/a.h")});
    ASSERT_EQ(xlsx.status, 0) << xlsx.err;
    EXPECT_EQ(xlsx.out, "");
    EXPECT_EQ(xlsx.err, "");
    // The checker returns a description of the differences, so the empty string means that sheet
    // and CSV agree.
    EXPECT_EQ(kwelt::test::xlsxMismatches(p("out.xlsx"), p("out.csv")), "");
}

// A view (summary, folders, sorted and cut) is the same rows in the workbook
// as in the CSV; the summary's sheet states first what the count was made
// with (the CSV is the table alone).
TEST_F(KweltCount, XlsxHoldsTheViewOfTheCsv) {
    const struct {
        std::vector<std::string> view;
        // The columns to be compared as text: the name is column 0 in the summary and folder
        // views, but column 1 in file rows, where the number comes first.
        const char* textColumns;  // from 0, as the checker takes them
    } views[] = {
        {{"--summary"}, "0"},
        {{"--by-folder"}, "0"},
        {{"--sort", "total", "--top", "1"}, "1"},
    };
    for (const auto& v : views) {
        std::vector<std::string> csvArgs = v.view;
        // -o has to be the last of these, because the path pushed next is its argument. The same
        // holds for the workbook's list below.
        for (const char* a : {"-r", "-o"}) csvArgs.push_back(a);
        csvArgs.push_back(p("out.csv"));
        csvArgs.push_back(p("src"));
        const Outcome csv = run(csvArgs);
        ASSERT_EQ(csv.status, 0) << csv.err;
        std::vector<std::string> xlsxArgs = v.view;
        for (const char* a : {"-r", "-f", "xlsx", "-o"}) xlsxArgs.push_back(a);
        xlsxArgs.push_back(p("out.xlsx"));
        xlsxArgs.push_back(p("src"));
        const Outcome xlsx =
            kwelt::test::runKweltCountIn(dir_, xlsxArgs, dir_, "TZ=UTC SOURCE_DATE_EPOCH=0");
        ASSERT_EQ(xlsx.status, 0) << xlsx.err;
        // The CSV summary lacks the block that opens the sheet, so it is put in front before
        // comparing. The old content is read in full before writeAll is called, so writing back to
        // the same file loses nothing. The workbook was made at a fixed time so that the last line
        // of the block can be stated here.
        if (v.view.front() == "--summary")
            writeAll(
                p("out.csv"),
                "項目,内容\n"
                "マスク,*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc\n"
                "サブフォルダ,含む\n除外,なし\n追跡ファイルのみ,いいえ\n"
                "プログラム,Kwelt-Strandel " KWELT_DISPLAY_VERSION " (" KWELT_VERSION
                ")\n"
                "作成日時,1970/01/01 00:00:00 +00:00\n\n" +
                    kwelt::test::readAll(p("out.csv")));
        EXPECT_EQ(
            kwelt::test::xlsxMismatches(p("out.xlsx"), p("out.csv"), "解析結果", v.textColumns), "")
            << v.view.front();
    }
}

// libxlsxwriter is loaded only for a workbook: without it every other format
// goes on, and a workbook fails with the reason and leaves its target as it
// was (absent, or the old file), nothing beside it.
TEST_F(KweltCount, XlsxWithoutLibxlsxwriterSaysWhyAndWritesNothing) {
    ::mkdir(p("out").c_str(), 0755);
    writeAll(p("out/old.xlsx"), "old");
    // Lists the whole folder, so a temporary file left beside the target would show up. Sorted
    // because directory_iterator promises no order.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(p("out")))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    struct Case {
        const char* library;
        std::string reason;
    };
    // Clears the variable when the test ends, also when an ASSERT returns early; otherwise later
    // tests in this process would pass it on to the programs they start.
    struct Unset {
        ~Unset() { ::unsetenv("KWELT_LIBXLSXWRITER"); }
    } unset;
    // Two ways to fail: a library that cannot be opened at all, and one that opens but lacks a
    // function the program needs.
    for (const Case& c :
         {Case{"/nonexistent/libxlsxwriter.so.4", "/nonexistent/libxlsxwriter.so.4: "},
          Case{"libc.so.6", "libc.so.6 has no workbook_new_opt"}}) {
        ASSERT_EQ(::setenv("KWELT_LIBXLSXWRITER", c.library, 1), 0);
        Outcome plain = run({"-f", "csv", p("src/a.h")});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(plain.out.find(p("src/a.h") + ",2,0,1,1,0\n"), std::string::npos) << plain.out;
        Outcome csv = run({"-f", "csv", "-o", p("out/count.csv"), p("src/a.h")});
        EXPECT_EQ(csv.status, 0) << csv.err;
        // Removed again so that names() below can expect old.xlsx alone.
        ASSERT_EQ(::unlink(p("out/count.csv").c_str()), 0) << c.library;

        const std::vector<std::vector<std::string>> workbooks = {
            {"-f", "xlsx", "-o", p("out/new.xlsx"), p("src/a.h")},
            {"-f", "xlsx", "-o", p("out/old.xlsx"), p("src/a.h")},
            {"--diff", "-f", "xlsx", "-o", p("out/new.xlsx"), p("src/my lib"), p("src")},
            // Known before anything is counted: the missing file is never reached.
            {"-f", "xlsx", "-o", p("out/new.xlsx"), p("src/missing.c")},
        };
        for (const auto& args : workbooks) {
            Outcome o = run(args);
            EXPECT_EQ(o.status, 1) << c.library << " " << o.err;
            EXPECT_EQ(o.out, "");
            // rfind with position 0 can match at the very start and nowhere else. The reason is a
            // prefix because in the first case the loader's own wording follows it.
            EXPECT_EQ(o.err.rfind("kwelt-count: libxlsxwriter could not be loaded: " + c.reason, 0),
                      0u)
                << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            EXPECT_EQ(names(), std::vector<std::string>{"old.xlsx"}) << c.library;
            EXPECT_EQ(readAll(p("out/old.xlsx")), "old");
        }
    }
}

TEST_F(KweltCount, XlsxNeverGoesToATerminal) {
    // A pseudo-terminal stands in for the user's: written in place by any
    // text format, refused by xlsx with nothing written.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal's other end can be opened by name only after grantpt and unlockpt, so both come
    // before the program is given that name.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    Outcome o = run({"-f", "xlsx", "-o", terminal, p("src/a.h")});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err,
              "kwelt-count: xlsx needs -o FILE\n"
              "Try 'kwelt-count --help' for more information.\n");
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char byte;
    // The descriptor was made non-blocking just above; otherwise a read with nothing written could
    // wait for ever instead of returning -1.
    EXPECT_EQ(::read(master, &byte, 1), -1) << "something reached the terminal";
    Outcome text = run({"-f", "table", "-o", terminal, p("src/a.h")});
    EXPECT_EQ(text.status, 0) << text.err;
    // One byte is enough to show that the text format did reach the terminal, so the silence above
    // was not a fault of the set-up.
    EXPECT_EQ(::read(master, &byte, 1), 1);
    ::close(master);
}

// Standard output closed by the caller: what would go there cannot be
// written, which is a failure, not a quiet success into /dev/null. An output
// file named with -o is still written.
TEST_F(KweltCount, ClosedStandardOutputIsAFailure) {
    // The paths are relative because the command below changes into the test's folder first. The
    // last case is the contrast: with -o naming a file, nothing is due on standard output and the
    // run succeeds.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"src/a.h"}, 1, "kwelt-count: cannot write standard output: it is closed\n"},
        {{"-f", "json", "-o", "-", "src/a.h"},
         1,
         "kwelt-count: cannot write standard output: it is closed\n"},
        {{"--explain", "src/a.h"}, 1, "kwelt-count: cannot write standard output: it is closed\n"},
        {{"--diff", "src/my lib", "src"},
         1,
         "kwelt-count: cannot write standard output: it is closed\n"},
        {{"--help"}, 1, "kwelt-count: cannot write standard output: it is closed\n"},
        {{"--version"}, 1, "kwelt-count: cannot write standard output: it is closed\n"},
        {{"-o", "out.csv", "src/a.h"}, 0, ""},
    };
    for (const auto& c : cases) {
        // exec lets the program take the shell's place, so the status seen is its own. ">&-"
        // starts it with descriptor 1 closed, and its messages go to a file named stderr in the
        // test's folder.
        std::string command = "cd " + kwelt::test::shellQuote(dir_) + " && exec " +
                              kwelt::test::shellQuote(KWELT_COUNT_EXE);
        for (const auto& a : c.args) command += " " + kwelt::test::shellQuote(a);
        command += " >&- 2>stderr";
        // Quoted a second time: the arguments are quoted for the inner sh, and the whole command
        // for the shell that system() starts.
        const int raw = std::system(("sh -c " + kwelt::test::shellQuote(command)).c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.args.front();
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args.front();
        EXPECT_EQ(readAll(p("stderr")), c.err) << c.args.front();
    }
    EXPECT_NE(readAll(p("out.csv")).find("a.h"), std::string::npos);
}

TEST_F(KweltCount, OutputFileIsReplacedWhole) {
    // The old content is far longer than the new, so writing over it without truncating would
    // leave a tail of '#' that the exact comparison below catches.
    writeAll(p("out.csv"), std::string(5000, '#'));
    Outcome o = run({"-o", p("out.csv"), p("src/a.h")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(readAll(p("out.csv")),
              "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "1," +
                  p("src/a.h") + ",2,0,1,1,0\n,合計,2,0,1,1,0\n");
}

// The message is a part of the expected error text, not the whole of it; name labels the case when
// it fails.
struct Failure {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
};

TEST_F(KweltCount, FailuresHaveStatusAndReason) {
    // Status 2 stands for a command line or list that cannot be used, 1 for output that cannot be
    // made. SetUp makes no x.c, yet no case expects the 3 of an unreadable input: the failures
    // tested here decide the status. Every write to /dev/full fails with "No space left on
    // device".
    const Failure cases[] = {
        {"no target", {}, 2, "no target given"},
        {"unknown option", {"--colour", "x.c"}, 2, "unknown option '--colour'"},
        {"unknown short option", {"-z", "x.c"}, 2, "unknown option '-z'"},
        {"missing argument", {"x.c", "-o"}, 2, "needs an argument"},
        {"bad format", {"-f", "xml", "x.c"}, 2, "unknown format 'xml'"},
        {"xlsx to standard output", {"-f", "xlsx", "x.c"}, 2, "xlsx needs -o FILE"},
        {"xlsx to '-'", {"-f", "xlsx", "-o", "-", "x.c"}, 2, "xlsx needs -o FILE"},
        {"xlsx into a missing folder",
         {"-f", "xlsx", "-o", "/nonexistent/d/o.xlsx", "x.c"},
         1,
         "cannot create"},
        {"zero jobs", {"-j", "0", "x.c"}, 2, "invalid job count"},
        {"jobs not a number", {"-j", "4x", "x.c"}, 2, "invalid job count"},
        {"unreadable list", {"--files-from", "/nonexistent/list"}, 2, "cannot read list"},
        {"disk full", {"-o", "/dev/full", "x.c"}, 1, "No space left on device"},
        {"output folder missing", {"-o", "/nonexistent/dir/out.csv", "x.c"}, 1, "cannot create"},
    };
    for (const Failure& f : cases) {
        Outcome o = run(f.args);
        EXPECT_EQ(o.status, f.status) << f.name << ": " << o.err;
        EXPECT_NE(o.err.find(f.message), std::string::npos) << f.name << ": " << o.err;
    }
}

TEST_F(KweltCount, HelpAndVersion) {
    Outcome h = run({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("Usage: kwelt-count"), std::string::npos);
    Outcome v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    // The version is spelled out here, unlike in the JSON test, which uses the build's macros, so
    // this line has to change with each new version.
    EXPECT_EQ(v.out, "kwelt-count 1.10 (1.1.0.7)\n");
}

TEST_F(KweltCount, DoubleDashEndsOptions) {
    writeAll(p("-f"), "x;\n");
    // The name must reach the program as a bare "-f"; with its folder in front it would not look
    // like an option. So the test changes into the folder, and the program inherits it. The
    // working directory belongs to the whole process, hence the return to the old one before the
    // results are checked.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    Outcome o = run({"--", "-f"});
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\n1,-f,1,1,0,0,0\n"), std::string::npos) << o.out;
}

}  // namespace
