// kwelt-count on a project tree as its users meet it: defaults that find C
// and C++ as projects name it, exclusions, git, an honest exit status,
// encodings, views, saved runs compared, lines explained.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/display_text.h"
#include "analysis/encoding.h"
#include "analysis/output_formats.h"
#include "cli/run_kwelt_count.h"
#include "support/csv_rows.h"
#include "support/files.h"
#include "support/whole_file.h"

namespace {

using kwelt::test::Outcome;
using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// Runs kwelt-count on a small source tree and checks exit status, standard output and messages,
// often byte for byte. The Project fixture builds the tree anew for each test; run() starts the
// program, and p() and under() spell the full paths that the expected rows hold. Tests then change
// the tree as they go, so an expected count belongs to the files as they stand at that step. Where
// the current folder or a memory limit matters, a test writes its own shell line instead of using
// run().
constexpr const char* kHeader = "No.,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n";

// Reduces a CSV to the paths of its file rows, so a test of which files are chosen, and in what
// order, does not depend on their counts.
std::vector<std::string> pathsOf(const std::string& csv) { return kwelt::test::csvPaths(csv); }

// proj/
//   top.c  notes.txt
//   src/   main.c  util.cc  util.hpp  inline.inl  gen/table.c
//   build/ out.c
class Project : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdir makes one level at a time, so a parent has to stand before its children in this
        // list.
        for (const char* folder : {"proj", "proj/src", "proj/src/gen", "proj/build"})
            ::mkdir((dir / folder).c_str(), 0755);
        // The counts expected further down come from these texts. The seven sources have 12 lines:
        // 7 effective, 2 comment (util.cc, table.c), 2 macro (main.c, util.hpp) and 1 blank
        // (main.c). Changing one text changes the totals in several tests.
        writeAll(p("top.c"), "int top;\n");
        writeAll(p("notes.txt"), "notes\n");
        writeAll(p("src/main.c"), "#include \"util.hpp\"\n\nint main() { return 0; }\n");
        writeAll(p("src/util.cc"), "// util\nint util() { return 1; }\n");
        writeAll(p("src/util.hpp"), "#pragma once\nint util();\n");
        writeAll(p("src/inline.inl"), "inline int twice(int x) { return 2 * x; }\n");
        writeAll(p("src/gen/table.c"), "/* generated */\nint table[] = {1, 2, 3};\n");
        writeAll(p("build/out.c"), "int out;\n");
    }

    std::string root() const { return dir / "proj"; }
    std::string p(const std::string& relative) const { return root() + "/" + relative; }
    // Keeps the order given, which matters because the callers compare whole lists and not sets.
    std::vector<std::string> under(std::initializer_list<std::string> relatives) const {
        std::vector<std::string> paths;
        for (const auto& r : relatives) paths.push_back(p(r));
        return paths;
    }
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        return kwelt::test::runKweltCount(args, dir.path(), input);
    }

    // Saved runs, outputs and captured messages go directly in here, beside proj, so they do not
    // become files of the tree being counted. googletest makes a new fixture object for each test,
    // and with it a new folder.
    TempTree dir{"kwelt-project"};
};

// ---- choosing files -----------------------------------------------------------

TEST_F(Project, DefaultsSearchSubfoldersForCAndCxxAsProjectsNameIt) {
    Outcome o = run({root()});
    ASSERT_EQ(o.status, 0) << o.err;
    // Subfolders come before a folder's own files, and those files are grouped by mask rather than
    // sorted as one list: inline.inl stands after util.hpp although its name sorts first.
    // notes.txt matches no default mask.
    EXPECT_EQ(pathsOf(o.out), under({"build/out.c", "src/gen/table.c", "src/main.c", "src/util.cc",
                                     "src/util.hpp", "src/inline.inl", "top.c"}));

    Outcome flat = run({"--no-recursive", p("src")});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(pathsOf(flat.out),
              under({"src/main.c", "src/util.cc", "src/util.hpp", "src/inline.inl"}));
}

// With the folder options given, the bytes are those of the window's rules
// and of every earlier kwelt-count: the default list and recursion change
// nothing then.
TEST_F(Project, ExplicitFolderOptionsKeepTheirBytes) {
    Outcome o = run({"-r", "-m", "*.c;*.cpp;*.h", p("src")});
    ASSERT_EQ(o.status, 0) << o.err;
    // util.cc, util.hpp and inline.inl match none of the three masks, which are taken literally:
    // "*.h" does not reach util.hpp. That leaves 2 + 3 = 5 lines.
    EXPECT_EQ(o.out, std::string(kHeader) + "1," + p("src/gen/table.c") +
                         ",2,1,1,0,0\n"
                         "2," +
                         p("src/main.c") +
                         ",3,1,0,1,1\n"
                         ",合計,5,2,1,1,1\n");
    Outcome flat = run({"--no-recursive", "-m", "*.c;*.cpp;*.h", p("src")});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(flat.out,
              std::string(kHeader) + "1," + p("src/main.c") + ",3,1,0,1,1\n,合計,3,1,0,1,1\n");
}

TEST_F(Project, ExcludeLeavesOutNamesAndRelativePaths) {
    // One exclusion of each kind, in both spellings of the option: a folder's name, a path below
    // the target and a name pattern. They take away out.c, table.c and util.hpp, leaving four of
    // the seven sources.
    Outcome o = run({"--exclude", "build", "--exclude=src/gen", "--exclude", "*.hpp", root()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pathsOf(o.out), under({"src/main.c", "src/util.cc", "src/inline.inl", "top.c"}));
    // A relative path is taken from each folder target: below src, gen is "gen".
    Outcome sub = run({"--exclude", "src/gen", p("src"), root()});
    ASSERT_EQ(sub.status, 0) << sub.err;
    // The first five rows come from the src target, where gen survives, and the other six from the
    // root, where src/gen is left out. Files reached through both targets are listed twice:
    // overlapping targets are not merged.
    EXPECT_EQ(pathsOf(sub.out),
              under({"src/gen/table.c", "src/main.c", "src/util.cc", "src/util.hpp",
                     "src/inline.inl", "build/out.c", "src/main.c", "src/util.cc", "src/util.hpp",
                     "src/inline.inl", "top.c"}));
}

// ---- git ---------------------------------------------------------------------------

// A repository at `top` whose index holds `tracked` (paths relative to it),
// made by git itself.
void makeRepository(const std::string& top, const std::vector<std::string>& tracked) {
    // Adding to the index is enough to make a file tracked. Without a commit, no user name or
    // address has to be configured for git. The "--" keeps a path from being read as an option.
    std::string cmd = "cd " + kwelt::test::shellQuote(top) + " && git init -q . && git add --";
    for (const std::string& path : tracked) cmd += " " + kwelt::test::shellQuote(path);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST_F(Project, GitTakesTrackedFilesOnlyStillThroughTheMasks) {
    // util.hpp, inline.inl and build/out.c stay untracked on purpose, so their absence below shows
    // the index at work. notes.txt is tracked but no source, so its absence shows that the masks
    // still apply.
    makeRepository(root(), {"top.c", "notes.txt", "src/main.c", "src/util.cc", "src/gen/table.c"});
    Outcome o = run({"--git", root()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pathsOf(o.out), under({"src/gen/table.c", "src/main.c", "src/util.cc", "top.c"}));

    // A folder below the top of the work tree, --exclude, --no-recursive, and
    // a file target, counted as given.
    Outcome sub = run({"--git", "--exclude", "gen", p("src"), p("build/out.c")});
    ASSERT_EQ(sub.status, 0) << sub.err;
    // build/out.c is not in the index; its row shows that tracking filters what a folder search
    // finds, not a file named directly.
    EXPECT_EQ(pathsOf(sub.out), under({"src/main.c", "src/util.cc", "build/out.c"}));
    Outcome flat = run({"--git", "--no-recursive", root()});
    EXPECT_EQ(pathsOf(flat.out), under({"top.c"}));
    Outcome masked = run({"--git", "-m", "*.txt", root()});
    EXPECT_EQ(pathsOf(masked.out), under({"notes.txt"}));
}

TEST_F(Project, GitOutsideARepositoryOrOnADamagedOneSaysWhy) {
    // Has to run before makeRepository, and needs the temporary folder to lie outside any other
    // work tree, since a repository is also found from folders below its top.
    Outcome outside = run({"--git", p("src")});
    EXPECT_EQ(outside.status, 2);
    EXPECT_EQ(outside.out, "");
    EXPECT_EQ(outside.err, "kwelt-count: '" + p("src") + "' is not in a git repository\n");

    makeRepository(root(), {"top.c"});
    const std::string index = readAll(p(".git/index"));
    // Half an index still begins like one but has lost its end, checksum included, so the
    // repository is found and reading it fails.
    writeAll(p(".git/index"), index.substr(0, index.size() / 2));
    Outcome damaged = run({"--git", root()});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_EQ(damaged.out, "");
    // The reason is libgit2's own, after ours.
    const std::string ours = "kwelt-count: cannot read the git index of '" + root() + "': ";
    EXPECT_EQ(damaged.err.rfind(ours, 0), 0u) << damaged.err;
    // The library's wording can differ between versions, so the test asks only that more than four
    // characters, the newline among them, follow our prefix.
    EXPECT_GT(damaged.err.size(), ours.size() + 4) << damaged.err;
}

// libgit2 is loaded only for a repository: without it a count goes on, and
// whatever reads a repository stops with the reason, never a crash.
TEST_F(Project, GitWithoutLibgit2SaysWhyAndStops) {
    // With a sound repository in place, the library is the one thing that can make the --git run
    // fail.
    makeRepository(root(), {"top.c"});
    struct Case {
        const char* library;
        std::string reason;
    };
    // Two ways to fail: a path that cannot be loaded at all, and a library that loads but lacks
    // the function libgit2 has to offer. The second must be noticed before anything is called
    // through it.
    for (const Case& c : {Case{"/nonexistent/libgit2.so.1", "/nonexistent/libgit2.so.1: "},
                          Case{"libc.so.6", "libc.so.6 has no git_libgit2_init"}}) {
        // Set in this process and inherited by the program it starts. It is removed after the loop
        // so that later tests in the same process find the usual library.
        ASSERT_EQ(::setenv("KWELT_LIBGIT2", c.library, 1), 0);
        Outcome plain = run({p("top.c")});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(pathsOf(plain.out), under({"top.c"}));
        // A folder target, two commits, and two folders with --git each need the library. The
        // repository has no commit, so HEAD could not be resolved either; the loading error has to
        // come first.
        const std::vector<std::vector<std::string>> reads = {
            {"--git", root()},
            {"--diff", "HEAD", "HEAD~1"},
            {"--diff", "--git", root(), p("src")},
        };
        for (const auto& args : reads) {
            Outcome o = run(args);
            EXPECT_EQ(o.status, 2) << args[1] << " " << o.err;
            EXPECT_EQ(o.out, "") << args[1];
            const std::string ours = "kwelt-count: libgit2 could not be loaded: ";
            EXPECT_EQ(o.err.rfind(ours + c.reason, 0), 0u) << args[1] << " " << o.err;
            // Status 2 is shared with usage errors, but the command line was right here, so the
            // message must not send the user to the help.
            EXPECT_EQ(o.err.find("--help"), std::string::npos) << o.err;
        }
    }
    ::unsetenv("KWELT_LIBGIT2");
}

// ---- exit status --------------------------------------------------------------------

TEST_F(Project, FilesThatCannotBeReadGiveStatusThreeAfterEveryRow) {
    // The search finds the link's name, but opening it fails; gone.c is named directly and never
    // found by a search. Both ways to an unreadable file must end in status 3.
    ASSERT_EQ(::symlink("nowhere.c", p("src/dangling.c").c_str()), 0);
    Outcome o = run({"-m", "*.c", p("src"), p("gone.c")});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(pathsOf(o.out), under({"src/gen/table.c", "src/dangling.c", "src/main.c", "gone.c"}));
    // Unreadable files add zeros, so the total is that of table.c and main.c alone: 2 + 3 lines.
    EXPECT_NE(o.out.find(",合計,5,2,1,1,1\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "kwelt-count: " + p("src/dangling.c") +
                         ": no such file\n"
                         "kwelt-count: " +
                         p("gone.c") + ": no such file\n");

    // Folders and special files that a mask selects are rows of zeros, as in
    // the window, and no failure.
    ASSERT_EQ(::mkfifo(p("build/pipe.c").c_str(), 0644), 0);
    // Nothing writes to the pipe, so an ordinary open for reading would wait forever; the run can
    // finish only if it does not read the pipe like a file. "*.*" selects "." and ".." too, hence
    // four rows.
    Outcome special = run({"--no-recursive", "-m", "*.*", p("build")});
    EXPECT_EQ(special.status, 0) << special.err;
    EXPECT_EQ(pathsOf(special.out), under({"build/.", "build/..", "build/out.c", "build/pipe.c"}));
}

// ---- encodings ---------------------------------------------------------------------

TEST_F(Project, EncodingsForSpreadsheets) {
    // The default output is the reference: the BOM form must be these bytes after the mark, and
    // the CP932 form the same text converted.
    const std::string plain = run({p("top.c")}).out;
    Outcome bom = run({"--encoding", "utf-8-bom", p("top.c")});
    EXPECT_EQ(bom.status, 0);
    EXPECT_EQ(bom.out, "\xEF\xBB\xBF" + plain);

    Outcome cp932 = run({"--encoding", "cp932", p("top.c")});
    EXPECT_EQ(cp932.status, 0);
    std::string expected;
    ASSERT_TRUE(kwelt::test::utf8ToCp932(plain, expected));
    EXPECT_EQ(cp932.out, expected);
    // The Japanese header differs between the two encodings, so this guards against a conversion
    // that leaves the text as it was, in the program and the test helper alike.
    EXPECT_NE(cp932.out, plain);

    // A path that CP932 cannot hold: exit 1, the path named, nothing written.
    const std::string emoji = writeAll(p("smile\xF0\x9F\x98\x80.c"), "int s;\n");
    // The output exists beforehand, so the test can tell that a failed conversion leaves the
    // earlier report whole instead of emptying it first.
    writeAll(dir / "old.csv", "old content\n");
    Outcome fails = run({"--encoding", "cp932", "-o", dir / "old.csv", emoji});
    EXPECT_EQ(fails.status, 1);
    EXPECT_NE(fails.err.find("'" + emoji + "'"), std::string::npos) << fails.err;
    EXPECT_EQ(readAll(dir / "old.csv"), "old content\n");
}

// ---- views -------------------------------------------------------------------------

TEST_F(Project, SummaryByFolderSortAndTop) {
    Outcome summary = run({"--summary", root()});
    EXPECT_EQ(summary.status, 0);
    EXPECT_EQ(summary.out,
              ",ファイル数,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "合計,7,12,7,2,2,1\n");

    Outcome folders = run({"--by-folder=1", root()});
    EXPECT_EQ(folders.status, 0);
    // Depth 1 folds src/gen into src: 5 files and 10 lines. The root's row covers everything below
    // it, so the rows overlap and do not add up to the total.
    EXPECT_EQ(folders.out,
              "フォルダ名,ファイル数,全行数,実効行数,コメント行数,マクロ行数,空行数\n" + root() +
                  ",7,12,7,2,2,1\n" + p("build") + ",1,1,1,0,0,0\n" + p("src") +
                  ",5,10,5,2,2,1\n合計,7,12,7,2,2,1\n");

    // "No." keeps each file's place in the run; ties keep the run's order.
    Outcome top = run({"--sort", "total", "--top", "2", root()});
    EXPECT_EQ(top.status, 0);
    // main.c leads with 3 lines. table.c, util.cc and util.hpp tie at 2, and table.c wins as
    // number 2 of the run. The total still covers all seven files, not just the two shown.
    EXPECT_EQ(top.out, std::string(kHeader) + "3," + p("src/main.c") + ",3,1,0,1,1\n" + "2," +
                           p("src/gen/table.c") + ",2,1,1,0,0\n" + ",合計,12,7,2,2,1\n");
}

TEST_F(Project, TableFitsTheWidthGiven) {
    Outcome o = run({"-f", "table", "--width", "80", root()});
    EXPECT_EQ(o.status, 0);
    std::istringstream lines(o.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // Measured in display columns, not bytes: the Japanese headings take three bytes a
        // character in UTF-8, so a byte count would reject lines that fit.
        EXPECT_LE(kwelt::displayWidth(line), 80u) << line;
    }
    // Without a line count, empty output would pass the width loop.
    EXPECT_EQ(count, 11);
    // A path too long for its column loses its front, so the file's own name stays readable.
    EXPECT_NE(o.out.find(".../inline.inl"), std::string::npos) << o.out;
}

// ---- saved runs -----------------------------------------------------------------------

TEST_F(Project, CompareWithASavedRun) {
    // The saved run holds five files. The edits that follow give one changed, one removed and one
    // added file, and leave three as they were.
    Outcome saved = run({"-f", "json", "-o", dir / "old.json", p("src")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    writeAll(p("src/util.cc"), "// util\nint util() { return 1; }\n// more\n");
    ::unlink(p("src/inline.inl").c_str());
    writeAll(p("src/new.c"), "int n;\n");

    Outcome o = run({"--compare", dir / "old.json", p("src")});
    EXPECT_EQ(o.status, 0) << o.err;
    // Counts are differences: util.cc gained one comment line, new.c adds one effective line and
    // inline.inl takes one away, so the total is 1 + 1 - 1 = 1 line and 0 effective. Numbers are
    // places in the current run, so the removed file has none. Unchanged files get no row.
    EXPECT_EQ(o.out,
              "No.,変化,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
              "3,追加," +
                  p("src/new.c") +
                  ",1,1,0,0,0\n"
                  "4,変更," +
                  p("src/util.cc") +
                  ",1,0,1,0,0\n"
                  ",削除," +
                  p("src/inline.inl") +
                  ",-1,-1,0,0,0\n"
                  ",,合計,1,0,1,0,0\n");

    Outcome json = run({"-f", "json", "--compare", dir / "old.json", p("src")});
    EXPECT_NE(json.out.find(
                  "\"files\": {\"added\": 1, \"removed\": 1, \"changed\": 1, \"unchanged\": 3}"),
              std::string::npos)
        << json.out;
}

// Saved from "." and compared from "./" or the absolute path, the files are
// the same files; compared from elsewhere, nothing pairs and that is said.
TEST_F(Project, CompareFindsTheSameFilesWhicheverWayTheFolderIsNamed) {
    const std::string saved = dir / "old.json";
    // Paths are compared from the current folder, so this helper lets the caller choose it. Output
    // and messages are captured in files outside the tree.
    auto runIn = [&](const std::string& where, const std::string& target) {
        const std::string command =
            "cd " + kwelt::test::shellQuote(where) + " && exec " +
            kwelt::test::shellQuote(KWELT_COUNT_EXE) + " --compare " +
            kwelt::test::shellQuote(saved) + " " + kwelt::test::shellQuote(target) + " >" +
            kwelt::test::shellQuote(dir / "out") + " 2>" + kwelt::test::shellQuote(dir / "err");
        const int raw = std::system(("sh -c " + kwelt::test::shellQuote(command)).c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(dir / "out"),
                       readAll(dir / "err")};
    };
    // Saved from inside the tree with ".", so the file holds relative paths, which mean something
    // only together with the folder they were saved from.
    const std::string save = "cd " + kwelt::test::shellQuote(root()) + " && exec " +
                             kwelt::test::shellQuote(KWELT_COUNT_EXE) + " -f json -o " +
                             kwelt::test::shellQuote(saved) + " .";
    ASSERT_EQ(std::system(("sh -c " + kwelt::test::shellQuote(save)).c_str()), 0);
    for (const std::string& target : {std::string("./"), std::string(".//"), root()}) {
        const Outcome o = runIn(root(), target);
        EXPECT_EQ(o.status, 0) << target << o.err;
        EXPECT_EQ(o.err, "") << target;
        // Every file pairs and none changed, so nothing but a total of zeros remains. Had the
        // spellings not matched, each file would show as both added and removed.
        EXPECT_EQ(o.out,
                  "No.,変化,ファイル名,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
                  ",,合計,0,0,0,0,0\n")
            << target;
    }
    // From the parent folder the saved relative paths lead to other places than the files under
    // proj, so none pair. That is a message on standard error, not a failure: the status stays 0.
    const Outcome elsewhere = runIn(dir.path(), root());
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_EQ(elsewhere.err, "kwelt-count: no file of this run is in '" + saved +
                                 "' (paths are compared from the current folder, as saved)\n");
}

TEST_F(Project, CompareRefusesWhatIsNoSavedRun) {
    // Each content fails at a later check than the one before: not JSON, another schema, nesting,
    // then a value out of range. The 100000 brackets would exhaust the stack of a parser that
    // recursed without a limit.
    const struct {
        std::string content, reason;
    } cases[] = {
        {"No.,ファイル名\n", "is not JSON"},
        {"{\"schema\": 2, \"view\": \"files\", \"files\": []}",
         "is of JSON schema 2; this kwelt-count reads schema 1"},
        {"{\"schema\": 1, \"view\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "is not a kwelt-count JSON file (nested more than 16 levels deep)"},
        {"{\"schema\": 1, \"view\": \"files\", \"files\": [{\"path\": \"a.c\", \"total\": -1, "
         "\"effective\": 0, \"comment\": 0, \"macro\": 0, \"blank\": 0}]}",
         "is not a kwelt-count JSON file (file 1 has a negative count)"},
    };
    for (const auto& c : cases) {
        writeAll(dir / "old.json", c.content);
        Outcome o = run({"--compare", dir / "old.json", p("src")});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "kwelt-count: '" + (dir / "old.json") + "' " + c.reason + "\n");
    }
    Outcome missing = run({"--compare", dir / "none.json", p("src")});
    EXPECT_EQ(missing.status, 2);
    // Only the start of the message is checked, since what follows may be the system's own
    // wording.
    EXPECT_NE(missing.err.find("cannot read '" + (dir / "none.json") + "'"), std::string::npos);
}

// Memory running out is a message and exit 1, never an abort: here a saved
// run holding one path of 40 MB, read with 60 MB of address space.
TEST_F(Project, MemoryRunningOutIsNamed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
#else
    // 40 << 20 is 41943040 bytes. "ulimit -v" counts in units of 1024 bytes, so 60000 is about 58
    // MiB: room for the program and one copy of the path, but not for two, which need 80.
    writeAll(dir / "big.json", "{\"schema\": 1, \"view\": \"files\", \"files\": [{\"path\": \"" +
                                   std::string(40 << 20, 'p') +
                                   "\", \"total\": 1, \"effective\": 1, \"comment\": 0, "
                                   "\"macro\": 0, \"blank\": 0}]}");
    writeAll(dir / "old.csv", "kept");
    // The limit is set in the child shell and kept across exec, so it binds the program and not
    // this test process.
    const std::string command =
        "ulimit -v 60000; exec " + kwelt::test::shellQuote(KWELT_COUNT_EXE) + " --compare " +
        kwelt::test::shellQuote(dir / "big.json") + " -o " +
        kwelt::test::shellQuote(dir / "old.csv") + " " + kwelt::test::shellQuote(p("src")) + " 2>" +
        kwelt::test::shellQuote(dir / "err");
    const int raw = std::system(("sh -c " + kwelt::test::shellQuote(command)).c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
    // An abort reported by a shell in between would be a status above 128, so this catches one
    // that the check for a signal does not see.
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(readAll(dir / "err"), "kwelt-count: out of memory\n");
    // The output named by -o must survive a run that fails while still reading its input.
    EXPECT_EQ(readAll(dir / "old.csv"), "kept");
#endif
}

// ---- explain ---------------------------------------------------------------------------

TEST_F(Project, ExplainShowsEveryLineOfEveryFile) {
    Outcome o = run({"--explain", p("src/util.cc"), p("gone.c")});
    EXPECT_EQ(o.status, 3);
    // The missing file keeps its block, with the reason in place of lines and zeros for counts, so
    // the report accounts for both targets. The same reason also goes to standard error.
    EXPECT_EQ(o.out, p("src/util.cc") +
                         "\n"
                         "     1  comment    // util\n"
                         "     2  effective  int util() { return 1; }\n"
                         "  2 lines: 1 effective, 1 comment, 0 macro, 0 blank\n"
                         "\n" +
                         p("gone.c") +
                         "\n"
                         "  (no such file)\n"
                         "  0 lines: 0 effective, 0 comment, 0 macro, 0 blank\n");
    EXPECT_EQ(o.err, "kwelt-count: " + p("gone.c") + ": no such file\n");
}

TEST_F(Project, HelpListsEveryExitStatus) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    // Looks for the opening words of each status's description, so the rest of the help can be
    // reworded without breaking this test.
    for (const char* status :
         {"0 on success", "1 when the output", "2 for a usage", "3 when every row"})
        EXPECT_NE(o.out.find(status), std::string::npos) << status;
}

}  // namespace
