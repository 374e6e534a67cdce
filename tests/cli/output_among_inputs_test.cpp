// An output that is one of the files a command reads is refused: the report
// put in its place would lose that file. Exit 1, a message naming it, and the
// file (and its folder) left exactly as they were, whatever name the file
// was reached by. An output that is no input is written as ever.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;

struct Ran {
    int status;
    std::string err;
};

// Runs a shell line in `dir`, KC standing for the program and SCRATCH for a
// folder outside `dir`; standard error is kept.
Ran shell(const TempTree& dir, const std::string& line) {
    TempTree scratch("kwelt-scratch");
    const std::string script = "cd " + shellQuote(dir.path()) +
                               " && KC=" + shellQuote(KWELT_COUNT_EXE) +
                               " && SCRATCH=" + shellQuote(scratch.path()) + " && { " + line +
                               "; } 2>" + shellQuote(scratch / "err");
    const int raw = std::system(("sh -c " + shellQuote(script)).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, scratch.read("err")};
}

// Every name under `folder`, with its bytes: what must not change.
std::vector<std::string> snapshot(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string line = entry.path().string();
        if (entry.is_symlink())
            line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            line += ": " + readAll(entry.path().string());
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The project every case runs in: two versions of a folder, a file beside
// them and a link into one of them.
void makeProject(const TempTree& dir) {
    dir.folder("old");
    dir.folder("new/sub");
    dir.file("old/a.c", "int a;\n");
    dir.file("new/a.c", "int a;\nint b;\n");
    dir.file("new/sub/b.h", "// b\n");
    dir.file("in.c", "int c;\n/* c */\n");
    dir.file("notes.txt", "not a source\n");
    dir.link("new/link.c", "../in.c");
}

struct Case {
    const char* name;
    const char* command;
    const char* named;  // the message's words about the file
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const Case kRefused[] = {
    {"FileOntoItself", "\"$KC\" in.c -o in.c",
     "cannot write 'in.c': it is one of the files counted"},
    {"FolderOntoOneOfItsFiles", "\"$KC\" new -o new/sub/b.h",
     "cannot write 'new/sub/b.h': it is one of the files counted"},
    {"FolderSpelledAnotherWay", "\"$KC\" ./new/../new -o new/a.c",
     "cannot write 'new/a.c': it is './new/../new/a.c', one of the files counted"},
    {"FileReachedThroughALink", "\"$KC\" new -o in.c",
     "cannot write 'in.c': it is 'new/link.c', one of the files counted"},
    {"OutputThroughALink", "\"$KC\" in.c -o new/link.c",
     "cannot write 'new/link.c': it is 'in.c', one of the files counted"},
    {"ListedFile",
     "printf 'in.c\\n' > \"$SCRATCH/list\" && \"$KC\" --files-from \"$SCRATCH/list\" -o in.c",
     "cannot write 'in.c': it is one of the files counted"},
    {"OneJob", "\"$KC\" -j 1 new in.c -o in.c", "cannot write 'in.c': it is"},
    {"StandardOutputAppendedToIt", "\"$KC\" in.c >> in.c",
     "cannot write standard output: it is 'in.c', one of the files counted"},
    {"DevStdoutAppendedToIt", "\"$KC\" in.c -o /dev/stdout >> in.c",
     "cannot write '/dev/stdout': it is 'in.c', one of the files counted"},
    {"ExplainedFile", "\"$KC\" --explain new -o new/a.c",
     "cannot write 'new/a.c': it is one of the files explained"},
    {"NewSideOfADiff", "\"$KC\" --diff old new -o new/a.c",
     "cannot write 'new/a.c': it is one of the files compared"},
    {"OldSideOfADiff", "\"$KC\" --diff old new -f json -o old/a.c",
     "cannot write 'old/a.c': it is one of the files compared"},
    {"DiffThroughALink", "\"$KC\" --diff old new -o in.c",
     "cannot write 'in.c': it is 'new/link.c', one of the files compared"},
};

class OutputAmongInputs : public ::testing::TestWithParam<Case> {};

TEST_P(OutputAmongInputs, IsRefusedAndNothingIsWritten) {
    TempTree dir;
    makeProject(dir);
    const std::vector<std::string> before = snapshot(dir.path());
    const Ran run = shell(dir, GetParam().command);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputAmongInputs, ::testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Case>& row) {
                             return std::string(row.param.name);
                         });

// Beside the inputs, in their folder, or a file there that no mask selects:
// the output is no input and is written.
TEST(OutputBesideInputs, IsWritten) {
    TempTree dir;
    makeProject(dir);
    EXPECT_EQ(shell(dir, "\"$KC\" new -o new/report.c").status, 0);
    EXPECT_NE(dir.read("new/report.c").find("new/a.c"), std::string::npos);
    EXPECT_EQ(dir.read("new/report.c").find("report.c"), std::string::npos);

    EXPECT_EQ(shell(dir, "\"$KC\" . -o notes.txt").status, 0);
    EXPECT_NE(dir.read("notes.txt").find("./in.c"), std::string::npos);

    EXPECT_EQ(shell(dir, "\"$KC\" --diff old new -o old/report.csv").status, 0);
    EXPECT_NE(dir.read("old/report.csv").find("a.c"), std::string::npos);
}

}  // namespace
