// kwelt-count's output lands where it was sent, and nowhere else: not over
// what standard output already holds, not into its own rows, not into files
// that happen to take a closed standard descriptor's number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// Drives kwelt-count through sh, because these cases turn on redirections and closed descriptors
// that a shell line can set up. Each test fills a TempTree, hands shell() a line in which $KC is
// the program, then checks the exit status and reads back the files in that folder. Text is quoted
// twice on the way, the paths inside the script and then the whole script for the outer sh, so
// both layers must go through quote().
std::string quote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell line in which KC stands for the program; gives its exit status.
int shell(const std::string& dir, const std::string& line) {
    const std::string script =
        "cd " + quote(dir) + " && KC=" + quote(KWELT_COUNT_EXE) + " && " + line;
    const int raw = std::system(("sh -c " + quote(script)).c_str());
    // A failed system() or an outer shell ended by a signal gives -1, which no test expects.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

const std::string kHeader = "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n";

struct StandardOutputName {
    const char* name;
    const char* option;
    friend void PrintTo(const StandardOutputName& s, std::ostream* os) { *os << s.name; }
};

class OutputToStandardOutput : public ::testing::TestWithParam<StandardOutputName> {};

TEST_P(OutputToStandardOutput, AppendsToALogAndKeepsWhatItHeld) {
    TempTree dir;
    writeAll(dir / "f.c", "int a;\n");
    // The log must hold text before the program starts: writing from offset zero or reopening the
    // name with truncation would then lose "keep".
    const int status = shell(dir.path(), std::string("echo keep > log && \"$KC\" f.c -o ") +
                                             GetParam().option + " >> log");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readAll(dir / "log"), "keep\n" + kHeader + "1,f.c,1,1,0,0,0\n,合計,1,1,0,0,0\n");
}

INSTANTIATE_TEST_SUITE_P(Names, OutputToStandardOutput,
                         ::testing::Values(StandardOutputName{"Dash", "-"},
                                           StandardOutputName{"DevStdout", "/dev/stdout"},
                                           StandardOutputName{"DevFd1", "/dev/fd/1"},
                                           StandardOutputName{"ProcSelfFd1", "/proc/self/fd/1"}),
                         [](const testing::TestParamInfo<StandardOutputName>& row) {
                             return std::string(row.param.name);
                         });

TEST(OutputWithClosedDescriptors, MessagesNeverLandInTheOutput) {
    TempTree dir;
    writeAll(dir / "f.c", "int a;\n");
    // open() hands out the lowest free number, so with descriptor 2 closed out.csv could become
    // standard error and receive the message about missing.c. The longer closings free 0 and 1 as
    // well, which shifts the numbers.
    for (const char* closing : {"2>&-", "2>&- <&-", "2>&- >&- <&-"}) {
        const int status =
            shell(dir.path(), std::string("\"$KC\" f.c missing.c -o out.csv ") + closing);
        EXPECT_EQ(status, 3) << closing;  // missing.c could not be read
        EXPECT_EQ(readAll(dir / "out.csv"), kHeader +
                                                "1,f.c,1,1,0,0,0\n2,missing.c,0,0,0,0,0\n"
                                                ",合計,1,1,0,0,0\n")
            << closing;
    }
}

TEST(OutputInsideAnExpandedFolder, GetsNoRowOfItsOwn) {
    TempTree dir;
    writeAll(dir / "f.c", "int a;\n");
    // The quotes stop the shell from expanding the mask. out.csv matches it too and lies in the
    // folder searched, yet must not be listed.
    EXPECT_EQ(shell(dir.path(), "\"$KC\" -m '*.*' . -o out.csv"), 0);
    // "*.*" selects every name, "." and ".." too, as the window's search does.
    EXPECT_EQ(readAll(dir / "out.csv"), kHeader +
                                            "1,./.,0,0,0,0,0\n2,./..,0,0,0,0,0\n"
                                            "3,./f.c,1,1,0,0,0\n,合計,1,1,0,0,0\n");
}

TEST(OutputThatMayNotBeReplaced, IsRefusedWithExitOneAndKeptWhole) {
    TempTree dir;
    writeAll(dir / "f.c", "int a;\n");
    writeAll(dir / "out.csv", "precious");
    ::chmod((dir / "out.csv").c_str(), 0444);
    EXPECT_EQ(shell(dir.path(), "\"$KC\" f.c -o out.csv 2>err"), 1);
    EXPECT_EQ(readAll(dir / "out.csv"), "precious");
    EXPECT_NE(readAll(dir / "err").find("out.csv': the file is read-only"), std::string::npos)
        << readAll(dir / "err");
}

}  // namespace
