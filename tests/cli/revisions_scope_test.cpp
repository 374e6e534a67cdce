// What a comparison or a history of revisions covers: two revisions limited
// to a folder of the work tree, submodules left out of both sides, and a
// shallow clone counted as far as its history goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::Outcome;
using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A CSV line's cells; the fixtures' names hold no comma or quote, but a
// cell with a space is quoted.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        std::string cell = line.substr(at, comma - at);
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
            cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
        if (comma == std::string::npos) return cells;
        at = comma + 1;
    }
}

// The output without the line of the time it was made, which differs
// between two runs.
std::string withoutMadeAt(const std::string& out) {
    std::string kept;
    for (const std::string& line : linesOf(out))
        if (line.rfind("作成日時,", 0) != 0) kept += line + "\n";
    return kept;
}

// A diff CSV's file rows, from the header "No.,..." on, totals row left out.
std::vector<std::vector<std::string>> fileRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (const std::string& line : linesOf(csv)) {
        if (line.rfind("No.,", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind(",合計,", 0) == 0) continue;
        rows.push_back(cellsOf(line));
    }
    return rows;
}

// (old path, new path) -> (added, deleted) of every file whose lines
// changed, as git's numstat counts them: a changed line is one deleted and
// one added. Columns: 1 name ("old → new" when moved), 2 status, 3 added,
// 8 changed, 13 deleted (all lines).
std::map<std::pair<std::string, std::string>, std::pair<long, long>> asNumstat(
    const std::string& csv) {
    std::map<std::pair<std::string, std::string>, std::pair<long, long>> out;
    for (const auto& row : fileRows(csv)) {
        if (row[2] == "同一" || row[2] == "移動") continue;
        std::string oldPath = row[1], newPath = row[1];
        const std::string arrow = " → ";
        if (const std::size_t at = row[1].find(arrow); at != std::string::npos) {
            oldPath = row[1].substr(0, at);
            newPath = row[1].substr(at + arrow.size());
        }
        const long added = std::stol(row[3]), changed = std::stol(row[8]),
                   deleted = std::stol(row[13]);
        out[{oldPath, newPath}] = {added + changed, deleted + changed};
    }
    return out;
}

class RevisionScope : public ::testing::Test {
protected:
    int git(const std::string& repo, const std::string& args) {
        return kwelt::test::gitIn(repo, args);
    }
    int commit(const std::string& repo, const std::string& date, const std::string& message) {
        return git(repo, "add -A && GIT_COMMITTER_DATE=" + date + " GIT_AUTHOR_DATE=" + date +
                             " git -c user.name=t -c user.email=t@t commit -qm " + message);
    }
    // What git prints in `repo` for `args` (its standard output).
    std::string gitSays(const std::string& repo, const std::string& args) {
        const std::string out = dir_ / "git-says";
        EXPECT_EQ(std::system(("cd " + shellQuote(repo) + " && git " + args + " >" +
                               shellQuote(out) + " 2>/dev/null")
                                  .c_str()),
                  0)
            << args;
        return readAll(out);
    }
    Outcome run(const std::string& cwd, const std::vector<std::string>& args) {
        // A hang fails the case (status 124) instead of stopping the suite.
        return kwelt::test::runKweltCountIn(cwd, args, dir_.path(), "TZ=UTC timeout 120");
    }
    TempTree dir_{"kwelt-revision-scope"};
};

// Between two tags, a folder's rows are git's for the same folder: edits,
// a file added in a folder the old tag lacks, a rename inside the folder,
// files moved in and out (each side of git's pathspec alone: added or
// deleted), and nothing from outside it. Paths are below the folder, as
// `git diff --relative=src` gives them.
TEST_F(RevisionScope, TwoRevisionsOfAFolderAreGitsRowsOfIt) {
    const std::string repo = dir_.folder("repo");
    dir_.folder("repo/src/sub");
    dir_.folder("repo/lib");
    ASSERT_EQ(git(repo, "init -q ."), 0);
    // Bodies with no line in common, so that only the rename pairs.
    const auto body = [](const std::string& type) {
        std::string text;
        for (int i = 0; i < 40; ++i) text += type + " v" + std::to_string(i) + ";\n";
        return text;
    };
    writeAll(repo + "/src/a.c", "int a;\n// one\n#define X 1\n\nint b;\n");
    writeAll(repo + "/src/sub/moved.c", body("int"));
    writeAll(repo + "/src/gone.h", "#define G\n");
    writeAll(repo + "/src/leaves.c", body("long"));
    writeAll(repo + "/lib/comes.c", body("char"));
    writeAll(repo + "/top.c", "int t;\n");
    ASSERT_EQ(commit(repo, "2024-01-10T10:00:00", "one"), 0);
    ASSERT_EQ(git(repo, "tag v1"), 0);
    writeAll(repo + "/src/a.c", "int a;\n// two\n#define X 2\n\nint b;\nint c;\n");
    ASSERT_EQ(git(repo, "mv src/sub/moved.c src/renamed.c"), 0);
    writeAll(repo + "/src/renamed.c", body("int") + "int extra;\n");
    ASSERT_EQ(git(repo, "rm -q src/gone.h"), 0);
    ASSERT_EQ(git(repo, "mv src/leaves.c lib/leaves.c && git mv lib/comes.c src/comes.c"), 0);
    dir_.folder("repo/src/fresh");
    writeAll(repo + "/src/fresh/f.c", "int f;\nint g;\n");
    writeAll(repo + "/top.c", "int t;\nint u;\n");
    ASSERT_EQ(commit(repo, "2024-02-10T10:00:00", "two"), 0);
    ASSERT_EQ(git(repo, "tag v2"), 0);

    const Outcome two = run(repo, {"--diff", "v1", "v2", "src"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.err, "");

    // git's figures for the folder, its paths made relative to it.
    std::map<std::pair<std::string, std::string>, std::pair<long, long>> expected;
    const std::string numstat = gitSays(repo, "diff -M --minimal --numstat -z v1 v2 -- src");
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < numstat.size();) {
        const std::size_t nul = numstat.find('\0', at);
        fields.push_back(numstat.substr(at, nul - at));
        at = nul + 1;
    }
    const auto below = [](const std::string& path) {
        return path.substr(std::string("src/").size());
    };
    for (std::size_t i = 0; i < fields.size();) {
        const std::vector<std::string> parts = [&] {
            std::vector<std::string> p;
            std::size_t at = 0;
            for (;;) {
                const std::size_t tab = fields[i].find('\t', at);
                p.push_back(fields[i].substr(at, tab - at));
                if (tab == std::string::npos) return p;
                at = tab + 1;
            }
        }();
        ASSERT_EQ(parts.size(), 3u) << fields[i];
        ++i;
        std::string oldPath = parts[2], newPath = parts[2];
        if (parts[2].empty()) {  // a rename: "added\tdeleted\t\0old\0new\0"
            oldPath = fields[i];
            newPath = fields[i + 1];
            i += 2;
        }
        expected[{below(oldPath), below(newPath)}] = {std::stol(parts[0]), std::stol(parts[1])};
    }
    EXPECT_EQ(expected.size(), 6u);  // a.c, renamed.c, gone.h, leaves.c, comes.c, f.c
    EXPECT_EQ(asNumstat(two.out), expected);

    // Every row is a file of the folder, named below it.
    std::set<std::string> names;
    for (const auto& row : fileRows(two.out)) names.insert(row[1]);
    EXPECT_EQ(names, (std::set<std::string>{"a.c", "sub/moved.c → renamed.c", "gone.h", "leaves.c",
                                            "comes.c", "fresh/f.c"}));
    // The summary names the folder both revisions are limited to.
    const std::vector<std::string> summaryArgs = {"--diff", "--summary", "v1", "v2", "src"};
    const std::string summary = run(repo, summaryArgs).out;
    EXPECT_NE(summary.find("\n範囲,パス\n対象フォルダ,src\n"), std::string::npos) << summary;

    // The same report however the two revisions and the folder are named.
    const struct {
        std::string cwd;
        std::vector<std::string> args;
    } spellings[] = {
        {repo, {"--diff", "v1..v2", "src"}},
        {repo + "/src", {"--diff", "v1", "v2", "."}},
        {repo + "/lib", {"--diff", "v1..v2", "../src"}},
        {dir_.path(), {"--diff", "v1", "v2", repo + "/src"}},
    };
    for (const auto& s : spellings) {
        const Outcome o = run(s.cwd, s.args);
        EXPECT_EQ(o.status, 0) << s.args[1] << ": " << o.err;
        EXPECT_EQ(withoutMadeAt(o.out), withoutMadeAt(two.out)) << s.cwd << " " << s.args[1];
    }
    // A folder the old tag lacks: all added; one neither has: said to be empty.
    const Outcome fresh = run(repo, {"--diff", "v1", "v2", "src/fresh"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    ASSERT_EQ(fileRows(fresh.out).size(), 1u);
    EXPECT_EQ(fileRows(fresh.out)[0][1], "f.c");
    EXPECT_EQ(fileRows(fresh.out)[0][2], "追加");
}

// What the folder form refuses, before anything is compared.
TEST_F(RevisionScope, ALimitingFolderMustBeAFolderOfTheRepository) {
    const std::string repo = dir_.folder("repo");
    dir_.folder("repo/src");
    dir_.folder("elsewhere");
    ASSERT_EQ(git(repo, "init -q ."), 0);
    writeAll(repo + "/src/a.c", "int a;\n");
    ASSERT_EQ(commit(repo, "2024-01-10T10:00:00", "one"), 0);
    writeAll(repo + "/src/a.c", "int a;\nint b;\n");
    ASSERT_EQ(commit(repo, "2024-01-11T10:00:00", "two"), 0);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--diff", "HEAD~1", "HEAD", "nosuch"}, "not a folder: 'nosuch'"},
        {{"--diff", "HEAD~1..HEAD", "nosuch"}, "not a folder: 'nosuch'"},
        {{"--diff", "src", "HEAD", "src"}, "'src' is a folder"},
        {{"--diff", "HEAD~1", "HEAD", dir_ / "elsewhere"}, "is not in a git repository"},
        {{"--diff", "HEAD~1", "HEAD", "src", "src"}, "--diff takes two targets"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(repo, c.args);
        EXPECT_EQ(o.status, 2) << c.args.back() << ": " << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

class Submodules : public RevisionScope {
protected:
    // A superproject with one file of its own and the submodule lib/sub of
    // five files, then a commit that moves the submodule on.
    void SetUp() override {
        sub_ = dir_.folder("sub");
        ASSERT_EQ(git(sub_, "init -q ."), 0);
        dir_.folder("sub/inc");
        for (int i = 0; i < 5; ++i)
            writeAll(sub_ + "/inc/s" + std::to_string(i) + ".c", "int s;\n// s\n");
        ASSERT_EQ(commit(sub_, "2024-01-01T10:00:00", "s1"), 0);
        super_ = dir_.folder("super");
        ASSERT_EQ(git(super_, "init -q ."), 0);
        writeAll(super_ + "/main.c", "int m;\n");
        ASSERT_EQ(commit(super_, "2024-01-02T10:00:00", "m1"), 0);
        ASSERT_EQ(git(super_, "-c protocol.file.allow=always submodule add -q " + shellQuote(sub_) +
                                  " lib/sub"),
                  0);
        ASSERT_EQ(commit(super_, "2024-01-03T10:00:00", "add"), 0);
        writeAll(sub_ + "/inc/s0.c", "int s;\n// s\nint more;\n");
        ASSERT_EQ(commit(sub_, "2024-01-04T10:00:00", "s2"), 0);
        ASSERT_EQ(git(super_ + "/lib/sub", "fetch -q origin && git checkout -q FETCH_HEAD"), 0);
        writeAll(super_ + "/main.c", "int m;\nint n;\n");
        ASSERT_EQ(commit(super_, "2024-01-05T10:00:00", "bump"), 0);
    }
    std::string sub_, super_;
};

// Its files are on neither side of a diff (a revision's tree holds a
// submodule as a commit id, its checkout holds its files), and it is
// named once, on standard error and in the summary.
TEST_F(Submodules, LeftOutOfBothSidesOfADiffAndNamedOnce) {
    const std::string named = "submodule 'lib/sub' left out";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--diff", "HEAD", "."},
                                                 {"--diff", "HEAD~1", "HEAD"},
                                                 {"--diff", "HEAD~1", "."},
                                                 {"--diff", "--git", "HEAD", "."}}) {
        const Outcome o = run(super_, args);
        EXPECT_EQ(o.status, 0) << args[1] << ": " << o.err;
        const auto rows = fileRows(o.out);
        ASSERT_EQ(rows.size(), 1u) << args[1] << " " << args[2] << ":\n" << o.out;
        EXPECT_EQ(rows[0][1], "main.c");
        const std::size_t first = o.err.find(named);
        EXPECT_NE(first, std::string::npos) << args[1] << " " << args[2] << ": " << o.err;
        EXPECT_EQ(o.err.find(named, first + 1), std::string::npos) << o.err;
        std::vector<std::string> summaryArgs = args;
        summaryArgs.push_back("--summary");
        const std::string summary = run(super_, summaryArgs).out;
        EXPECT_NE(summary.find("\n除外したサブモジュール,lib/sub\n"), std::string::npos) << summary;
    }
    // Beside an unchanged submodule the work tree is the commit: all same.
    const Outcome same = run(super_, {"--diff", "HEAD", "."});
    EXPECT_EQ(fileRows(same.out)[0][2], "同一");
    // A folder inside the submodule is the submodule's own work tree.
    const Outcome inside = run(super_ + "/lib/sub", {"--diff", "HEAD~1", "HEAD", "inc"});
    EXPECT_EQ(inside.status, 0) << inside.err;
    ASSERT_EQ(fileRows(inside.out).size(), 5u) << inside.out;
    EXPECT_EQ(inside.err.find("submodule"), std::string::npos) << inside.err;
}

// A history counts the superproject's own files, and names the submodule.
TEST_F(Submodules, LeftOutOfAHistoryAndNamedOnce) {
    const Outcome o = run(super_, {"--history", "--by", "commit"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = linesOf(o.out);
    ASSERT_EQ(lines.size(), 5u) << o.out;  // header, three commits, totals
    EXPECT_EQ(cellsOf(lines[3])[3], "1");  // files at the last commit: main.c
    const std::string named = "submodule 'lib/sub' left out";
    const std::size_t first = o.err.find(named);
    EXPECT_NE(first, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(named, first + 1), std::string::npos) << o.err;
    // Not named where the selection would not enter it.
    const Outcome excluded = run(super_, {"--history", "--exclude", "lib"});
    EXPECT_EQ(excluded.status, 0) << excluded.err;
    EXPECT_EQ(excluded.err.find("submodule"), std::string::npos) << excluded.err;
}

// A clone of depth 2 holds two commits: the older is where its history
// starts, so the rows are those of the range from it, and its id is named.
// A clone of depth 1 holds nothing to compare with.
TEST_F(RevisionScope, AShallowHistoryIsCountedFromItsOldestCommit) {
    const std::string repo = dir_.folder("repo");
    ASSERT_EQ(git(repo, "init -q ."), 0);
    for (int i = 1; i <= 4; ++i) {
        writeAll(repo + "/a.c", std::string(static_cast<std::size_t>(i) * 7, 'x') + "\nint a;\n");
        writeAll(repo + "/f" + std::to_string(i) + ".c", "int f;\n");
        ASSERT_EQ(commit(repo, "2024-0" + std::to_string(i) + "-10T10:00:00", "c"), 0);
    }
    const std::string clone = dir_ / "shallow";
    ASSERT_EQ(std::system(("git clone -q --depth 2 file://" + repo + " " + shellQuote(clone) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    std::string boundary = gitSays(clone, "rev-parse HEAD~1");
    boundary.pop_back();

    const Outcome shallow = run(clone, {"--history", "--by", "commit"});
    EXPECT_EQ(shallow.status, 0) << shallow.err;
    EXPECT_EQ(withoutMadeAt(shallow.out),
              withoutMadeAt(run(repo, {"--history", "--by", "commit", "HEAD~1..HEAD"}).out));
    EXPECT_NE(shallow.err.find("the history is shallow: counted from commit " + boundary),
              std::string::npos)
        << shallow.err;
    const Outcome json = run(clone, {"--history", "-f", "json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"shallow_end\": {\"commit\": \"" + boundary + "\""),
              std::string::npos)
        << json.out;
    // A range inside what the clone holds meets no boundary.
    const Outcome inside = run(clone, {"--history", "HEAD~1..HEAD"});
    EXPECT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(inside.err.find("shallow"), std::string::npos) << inside.err;

    const std::string single = dir_ / "single";
    ASSERT_EQ(std::system(("git clone -q --depth 1 file://" + repo + " " + shellQuote(single) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    const Outcome one = run(single, {"--history"});
    EXPECT_EQ(one.status, 2);
    EXPECT_NE(one.err.find("the history is shallow: it holds only commit"), std::string::npos)
        << one.err;
    EXPECT_EQ(one.out, "");
}

}  // namespace
