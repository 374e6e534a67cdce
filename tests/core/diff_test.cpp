// Counting what changed between two versions: hunks split into changed,
// added and deleted lines by class, lines compared as the counter reads them,
// files paired by relative path, and the line counts held against git's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/diff.h"
#include "analysis/sources.h"
#include "count/line_classifier.h"
#include "support/files.h"

namespace {

kwelt::DiffOptions withJobs(unsigned jobs) {
    kwelt::DiffOptions options;
    options.jobs = jobs;
    return options;
}

using kwelt::DiffCounts;
using kwelt::DiffStatus;
using kwelt::LineCounts;
using kwelt::platform::OpenStatus;

std::string operator""_b(const char* s, std::size_t n) { return std::string(s, n); }

// total, effective, comment, macro, blank
LineCounts lc(std::int64_t t, std::int64_t e, std::int64_t c, std::int64_t m, std::int64_t b) {
    return LineCounts{t, e, c, m, b};
}
const LineCounts none{};

std::string text(const LineCounts& c) {
    return std::to_string(c.totalLines) + "," + std::to_string(c.effectiveLines) + "," +
           std::to_string(c.commentLines) + "," + std::to_string(c.macroLines) + "," +
           std::to_string(c.blankLines);
}
std::string text(const DiffCounts& c) {
    return "added " + text(c.added) + " changed " + text(c.changed) + " deleted " +
           text(c.deleted) + " same " + text(c.same);
}

struct Case {
    const char* name;
    std::string oldBytes, newBytes;
    DiffCounts expected;  // added, changed, deleted, same
};

const std::vector<Case>& handCases() {
    static const std::vector<Case> cases = {
        {"BothEmpty", "", "", {none, none, none, none}},
        {"Identical", "a;\n// b\n", "a;\n// b\n", {none, none, none, lc(2, 1, 1, 0, 0)}},
        {"AllAdded", "", "a;\n// c\n#x\n\n", {lc(4, 1, 1, 1, 1), none, none, none}},
        {"AllDeleted", "#x\n\n", "", {none, none, lc(2, 0, 0, 1, 1), none}},
        {"OneLineEdited",
         "a;\nb;\nc;\n",
         "a;\nB;\nc;\n",
         {none, lc(1, 1, 0, 0, 0), none, lc(2, 2, 0, 0, 0)}},
        // Two deleted, one added: the first deleted line pairs with the added
        // one (changed, new class), the second is deleted (old class).
        {"MoreDeletedThanAdded",
         "a;\nb;\n#c\nd;\n",
         "a;\n// x\nd;\n",
         {none, lc(1, 0, 1, 0, 0), lc(1, 0, 0, 1, 0), lc(2, 2, 0, 0, 0)}},
        // One deleted, three added: one changed, the last two added.
        {"MoreAddedThanDeleted",
         "a;\nb;\n",
         "a;\n#define B\n\nc;\n",
         {lc(2, 1, 0, 0, 1), lc(1, 0, 0, 1, 0), none, lc(1, 1, 0, 0, 0)}},
        {"RewrittenWholly",
         "#a\n//b\nc;\n",
         "x;\n\n",
         {none, lc(2, 1, 0, 0, 1), lc(1, 1, 0, 0, 0), none}},
        // Two hunks, each counted on its own: 1 changed, then 2 added.
        {"TwoHunks",
         "a;\nb;\nc;\nd;\n",
         "a;\nB;\nc;\nd;\ne;\nf;\n",
         {lc(2, 2, 0, 0, 0), lc(1, 1, 0, 0, 0), none, lc(3, 3, 0, 0, 0)}},
        // A moved line is one deleted and one added line, in two hunks.
        {"MovedLine",
         "a;\nb;\nc;\n",
         "b;\nc;\na;\n",
         {lc(1, 1, 0, 0, 0), none, lc(1, 1, 0, 0, 0), lc(2, 2, 0, 0, 0)}},
        // Commenting a line out around it leaves its text unchanged; it is
        // counted in its new class.
        {"UnchangedLineTakesNewClass",
         "int x;\n",
         "/*\nint x;\n*/\n",
         {lc(2, 0, 2, 0, 0), none, none, lc(1, 0, 1, 0, 0)}},
        // Where the counter sees the same lines, nothing changed.
        {"CrLfAgainstLf", "a;\r\nb;\r\n", "a;\nb;\n", {none, none, none, lc(2, 2, 0, 0, 0)}},
        {"LastLfMissing", "a;\nb;", "a;\nb;\n", {none, none, none, lc(2, 2, 0, 0, 0)}},
        {"BytesBehindNul", "x\0abc\n"_b, "x\0def\n"_b, {none, none, none, lc(1, 1, 0, 0, 0)}},
        {"BytesAfterCtrlZ", "a;\n\x1a one", "a;\n\x1a two", {none, none, none, lc(1, 1, 0, 0, 0)}},
        // A lone CR joins two lines: one line becomes two.
        {"LoneCrRemoved",
         "a;\rb;\n",
         "a;\nb;\n",
         {lc(1, 1, 0, 0, 0), lc(1, 1, 0, 0, 0), none, none}},
        // A long physical line is compared read by read.
        {"LongLineTailEdited",
         std::string(1500, 'x') + "\n",
         std::string(1500, 'x') + "y\n",
         {none, lc(1, 1, 0, 0, 0), none, lc(1, 1, 0, 0, 0)}},
        // Repeated lines: the fewest edits keep three of the four braces.
        {"RepeatedLines",
         "{\n}\n{\n}\n",
         "{\n{\n}\n",
         {none, none, lc(1, 1, 0, 0, 0), lc(3, 3, 0, 0, 0)}},
    };
    return cases;
}

class HandCases : public ::testing::TestWithParam<Case> {};

TEST_P(HandCases, CountedAsWorkedOut) {
    const Case& c = GetParam();
    const DiffCounts got = kwelt::diffBytes(c.oldBytes, c.newBytes);
    EXPECT_EQ(got, c.expected) << "got      " << text(got) << "\nexpected " << text(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Diff, HandCases, ::testing::ValuesIn(handCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Where diff tools cut corners, the counts still rest on the fewest edits:
// git (even with --minimal) drops a line found many times on the other side
// when lines of their own surround it, and reports 20 added and 17 deleted
// lines here; keeping the "}" gives 19 and 16.
TEST(DiffMinimal, RepeatedLineAmidRewrittenLinesIsKept) {
    std::string a, b;
    for (int i = 0; i < 8; ++i) a += "old" + std::to_string(i) + ";\n";
    a += "}\n";
    for (int i = 8; i < 16; ++i) a += "old" + std::to_string(i) + ";\n";
    for (int i = 0; i < 10; ++i) b += "new" + std::to_string(i) + ";\n}\n";
    const DiffCounts d = kwelt::diffBytes(a, b);
    EXPECT_EQ(d.same, lc(1, 1, 0, 0, 0));
    EXPECT_EQ(d.added.totalLines + d.changed.totalLines, 19);
    EXPECT_EQ(d.deleted.totalLines + d.changed.totalLines, 16);
}

// ---- invariants on random versions ------------------------------------------------

std::string randomVersion(std::mt19937& rng, std::size_t lines, bool rawBytes) {
    static const char* const kLines[] = {
        "{",
        "}",
        "",
        "\treturn 0;",
        "#include <a.h>",
        "/* open",
        "close */",
        "int x = \"s\";",
        "// note",
        "#define A 1",
        "x++;",
        "  ",
        "*/",
        "\"",
        "y = 2; /* c */",
    };
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        if (rawBytes) {
            const std::size_t n = rng() % 12;
            for (std::size_t k = 0; k < n; ++k) out += static_cast<char>(rng() % 256);
        } else {
            out += kLines[rng() % std::size(kLines)];
        }
        out += '\n';
    }
    return out;
}

// By class, unchanged + changed + added is the new version's count; in total
// lines, unchanged + changed + deleted is the old version's. Raw random bytes
// (NULs, CRs, 0x1A, anything) must hold to the same and never crash.
TEST(DiffInvariants, CountsAddUpToEachVersion) {
    std::mt19937 rng(13);
    for (int k = 0; k < 3000; ++k) {
        const bool raw = k % 3 == 0;
        const std::string a = randomVersion(rng, rng() % 30, raw);
        std::string b = k % 2 ? randomVersion(rng, rng() % 30, raw) : a;
        if (k % 2 == 0 && !b.empty()) {
            for (int e = 0; e < 3; ++e) {
                const std::size_t at = rng() % b.size();
                b.insert(at, randomVersion(rng, 1 + rng() % 2, raw));
                b.erase(rng() % b.size(), rng() % 8);
            }
        }
        const DiffCounts d = kwelt::diffBytes(a, b);
        const LineCounts oldCount = kwelt::countBytes(a.data(), a.size());
        const LineCounts newCount = kwelt::countBytes(b.data(), b.size());
        LineCounts fromNew = d.same;
        fromNew += d.changed;
        fromNew += d.added;
        ASSERT_EQ(fromNew, newCount) << "pair " << k;
        ASSERT_EQ(d.same.totalLines + d.changed.totalLines + d.deleted.totalLines,
                  oldCount.totalLines)
            << "pair " << k;
        for (const LineCounts* c : {&d.added, &d.changed, &d.deleted, &d.same}) {
            ASSERT_EQ(c->totalLines,
                      c->effectiveLines + c->commentLines + c->macroLines + c->blankLines);
        }
        if (a == b) {
            ASSERT_EQ(d.same, newCount);
        }
    }
}

// ---- pairing path lists ----------------------------------------------------------

class Trees : public ::testing::Test {
protected:
    kwelt::test::TempTree dir{"kwelt-diff"};
    std::string oldRoot = dir / "old";
    std::string newRoot = dir / "new";

    void SetUp() override {
        std::filesystem::create_directories(oldRoot + "/sub");
        std::filesystem::create_directories(newRoot + "/sub");
    }
    std::string put(const std::string& root, const std::string& rel, const std::string& bytes) {
        return kwelt::test::writeAll(root + "/" + rel, bytes);
    }
};

TEST_F(Trees, PairsByRelativePathInNewListOrderThenDeleted) {
    const std::vector<std::string> oldPaths = {
        put(oldRoot, "sub/moved.c", "m;\n"),
        put(oldRoot, "gone.h", "#g\n\n"),
        put(oldRoot, "same.c", "s;\n"),
        put(oldRoot, "edit.c", "a;\nb;\n"),
    };
    const std::vector<std::string> newPaths = {
        put(newRoot, "edit.c", "a;\nc; // c\nd;\n"), put(newRoot, "moved.c", "m;\n"),
        put(newRoot, "same.c", "s;\n"),
        std::string(),  // an empty entry names no file
    };
    const kwelt::DiffResult r = kwelt::diffPathLists(oldRoot, oldPaths, newRoot, newPaths);
    ASSERT_EQ(r.rows.size(), 5u);
    const std::vector<std::pair<std::string, DiffStatus>> expected = {
        {"edit.c", DiffStatus::changed},   {"moved.c", DiffStatus::added},
        {"same.c", DiffStatus::unchanged}, {"sub/moved.c", DiffStatus::deleted},
        {"gone.h", DiffStatus::deleted},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.path(r.rows[i]), expected[i].first) << "row " << i;
        EXPECT_EQ(r.rows[i].status, expected[i].second) << "row " << i;
        EXPECT_FALSE(r.rows[i].unreadable()) << "row " << i;
    }
    EXPECT_EQ(r.oldPath(r.rows[0]), oldRoot + "/edit.c");
    EXPECT_EQ(r.newPath(r.rows[0]), newRoot + "/edit.c");
    EXPECT_EQ(r.rows[0].counts.changed, lc(1, 0, 1, 0, 0));
    EXPECT_EQ(r.rows[0].counts.added, lc(1, 1, 0, 0, 0));
    EXPECT_EQ(r.rows[0].counts.same, lc(1, 1, 0, 0, 0));
    EXPECT_EQ(r.rows[1].counts.added, lc(1, 1, 0, 0, 0));
    EXPECT_TRUE(r.oldPath(r.rows[1]).empty());
    EXPECT_EQ(r.rows[1].oldStatus, OpenStatus::noName);
    EXPECT_EQ(r.rows[2].counts.same, lc(1, 1, 0, 0, 0));
    EXPECT_EQ(r.rows[4].counts.deleted, lc(2, 0, 0, 1, 1));
    EXPECT_TRUE(r.newPath(r.rows[4]).empty());

    DiffCounts sums;
    for (const auto& row : r.rows) sums += row.counts;
    EXPECT_EQ(r.sums, sums);
    EXPECT_EQ(r.sums.added, lc(2, 2, 0, 0, 0));
    EXPECT_EQ(r.sums.deleted, lc(3, 1, 0, 1, 1));
}

TEST_F(Trees, PathListedTwiceTakenAtItsFirstPlace) {
    const std::string o = put(oldRoot, "a.c", "x;\n");
    const std::string n = put(newRoot, "a.c", "y;\n");
    const kwelt::DiffResult r = kwelt::diffPathLists(oldRoot, {o, o}, newRoot, {n, n});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].status, DiffStatus::changed);
    EXPECT_EQ(r.sums.changed, lc(1, 1, 0, 0, 0));
}

// A file that is gone by the time it is read, or that is no regular file, is
// named by its status and compared as the counter counts it: as no lines.
TEST_F(Trees, UnreadableSideReportedAndCountedAsEmpty) {
    const std::string fifo = newRoot + "/pipe.c";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> oldPaths = {put(oldRoot, "vanished.c", "a;\nb;\n"),
                                               put(oldRoot, "pipe.c", "p;\n"), oldRoot + "/lost.c"};
    const std::vector<std::string> newPaths = {newRoot + "/vanished.c", fifo,
                                               newRoot + "/new-lost.c"};
    const kwelt::DiffResult r =
        kwelt::diffPathLists(oldRoot, oldPaths, newRoot, newPaths, withJobs(2));
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].newStatus, OpenStatus::notFound);
    EXPECT_EQ(r.rows[0].oldStatus, OpenStatus::ok);
    EXPECT_EQ(r.rows[0].status, DiffStatus::changed);
    EXPECT_EQ(r.rows[0].counts.deleted, lc(2, 2, 0, 0, 0));
    EXPECT_EQ(r.rows[1].newStatus, OpenStatus::notRegular);
    EXPECT_EQ(r.rows[1].counts.deleted, lc(1, 1, 0, 0, 0));
    EXPECT_EQ(r.path(r.rows[2]), "new-lost.c");
    EXPECT_EQ(r.rows[2].status, DiffStatus::added);
    EXPECT_EQ(r.rows[2].newStatus, OpenStatus::notFound);
    EXPECT_EQ(r.rows[3].status, DiffStatus::deleted);
    EXPECT_EQ(r.rows[3].oldStatus, OpenStatus::notFound);
    for (const auto& row : r.rows) EXPECT_TRUE(row.unreadable()) << r.path(row);
}

// Files of one size are first compared block by block; a difference in any
// block, the first or the last, still gives the line diff of the whole files,
// and bytes after a 0x1A never make a difference.
TEST_F(Trees, LargeFilesOfOneSizeDifferingAnywhere) {
    std::string base;
    for (int i = 0; base.size() < 700 * 1024; ++i) base += "int v" + std::to_string(i) + ";\n";
    std::string early = base, late = base, afterCtrlZ = base;
    early[4] = 'w';                   // first line: v0 -> vw... same size
    late[late.size() - 3] = 'x';      // last line
    afterCtrlZ[300 * 1024] = '\x1a';  // the rest is no text any more...
    std::string afterCtrlZNew = afterCtrlZ;
    afterCtrlZNew[600 * 1024] = '?';  // ...so this changes nothing
    const std::vector<std::string> oldPaths = {
        put(oldRoot, "same.c", base), put(oldRoot, "early.c", base), put(oldRoot, "late.c", base),
        put(oldRoot, "z.c", afterCtrlZ)};
    const std::vector<std::string> newPaths = {
        put(newRoot, "same.c", base), put(newRoot, "early.c", early), put(newRoot, "late.c", late),
        put(newRoot, "z.c", afterCtrlZNew)};
    const kwelt::DiffResult r = kwelt::diffPathLists(oldRoot, oldPaths, newRoot, newPaths);
    ASSERT_EQ(r.rows.size(), 4u);
    const LineCounts all = kwelt::countBytes(base.data(), base.size());
    LineCounts allButOne = all;
    allButOne.totalLines -= 1;
    allButOne.effectiveLines -= 1;
    EXPECT_EQ(r.rows[0].status, DiffStatus::unchanged);
    EXPECT_EQ(r.rows[0].counts.same, all);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(r.rows[i].status, DiffStatus::changed) << r.path(r.rows[i]);
        EXPECT_EQ(r.rows[i].counts.changed, lc(1, 1, 0, 0, 0)) << r.path(r.rows[i]);
        EXPECT_EQ(r.rows[i].counts.same, allButOne) << r.path(r.rows[i]);
    }
    EXPECT_EQ(r.rows[3].status, DiffStatus::unchanged);
    EXPECT_EQ(r.rows[3].counts.same, kwelt::countBytes(afterCtrlZ.data(), afterCtrlZ.size()));
}

TEST(RelativePath, CutsTheRootAndOneSeparator) {
    EXPECT_EQ(kwelt::relativePath("/src/v1", "/src/v1/a/b.c"), "a/b.c");
    EXPECT_EQ(kwelt::relativePath("/", "//main.c"), "main.c");
    EXPECT_EQ(kwelt::relativePath("/src/v1", "/src/v10/b.c"), "/src/v10/b.c");
    EXPECT_EQ(kwelt::relativePath("/src/v1", "/src/v1"), "/src/v1");
    EXPECT_EQ(kwelt::relativePath("", "a/b.c"), "a/b.c");  // paths of a repository's tree
}

// Rows, sums and the progress calls are the same with any number of jobs.
TEST_F(Trees, JobsDoNotChangeTheResult) {
    std::mt19937 rng(7);
    std::vector<std::string> oldPaths, newPaths;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        const std::string a = randomVersion(rng, rng() % 40, false);
        if (i % 7 != 0) oldPaths.push_back(put(oldRoot, name, a));
        if (i % 5 != 0)
            newPaths.push_back(put(newRoot, name, i % 2 ? a : randomVersion(rng, 10, false)));
    }
    const kwelt::DiffResult one =
        kwelt::diffPathLists(oldRoot, oldPaths, newRoot, newPaths, withJobs(1));
    std::vector<std::size_t> seen;
    kwelt::DiffOptions options;
    options.jobs = 4;
    options.progress = [&](std::size_t i, std::size_t n) {
        EXPECT_EQ(n, one.rows.size());
        seen.push_back(i);
    };
    const kwelt::DiffResult four =
        kwelt::diffPathLists(oldRoot, oldPaths, newRoot, newPaths, options);
    ASSERT_EQ(four.rows.size(), one.rows.size());
    for (std::size_t i = 0; i < one.rows.size(); ++i) {
        EXPECT_EQ(four.path(four.rows[i]), one.path(one.rows[i]));
        EXPECT_EQ(four.rows[i].status, one.rows[i].status);
        EXPECT_EQ(four.rows[i].counts, one.rows[i].counts);
    }
    EXPECT_EQ(four.sums, one.sums);
    ASSERT_FALSE(seen.empty());
    for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k - 1], seen[k]);
}

// ---- against git ------------------------------------------------------------------
//
// Any shortest edit script has the same number of added and of deleted lines,
// so on texts that git and the counter split into the same lines (no CR, no
// NUL, no 0x1A, every line shorter than 1022 bytes and ended by LF) each
// file's added + changed and deleted + changed must be git's numstat figures,
// as long as git finds a shortest script too. It does for edits in short runs
// like these; see RepeatedLineAmidRewrittenLinesIsKept for where it does not.

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool haveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// git's numstat for two files: added, deleted.
std::pair<long, long> gitNumstat(const std::string& home, const std::string& a,
                                 const std::string& b) {
    // No user or system configuration may choose another algorithm.
    const std::string cmd =
        "HOME=" + shellQuote(home) +
        " GIT_CONFIG_NOSYSTEM=1 git diff --no-index --no-renames --numstat --minimal " +
        shellQuote(a) + " " + shellQuote(b);
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return {-1, -1};
    long added = 0, deleted = 0;
    if (std::fscanf(p, "%ld %ld", &added, &deleted) != 2)
        added = deleted = 0;  // no output: no change
    ::pclose(p);
    return {added, deleted};
}

std::string editedVersion(std::mt19937& rng, const std::vector<std::string>& lines) {
    std::vector<std::string> v = lines;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
        const std::size_t run = 1 + rng() % 4;
        switch (rng() % 3) {
            case 0:  // insert a run of lines, some of them copies of lines elsewhere
                for (std::size_t k = 0; k < run; ++k) {
                    std::string l = rng() % 2 && !lines.empty()
                                        ? lines[rng() % lines.size()]
                                        : "int v" + std::to_string(rng() % 1000) + ";";
                    v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(at, v.size())), l);
                }
                break;
            case 1:  // delete a run
                for (std::size_t k = 0; k < run && at < v.size(); ++k)
                    v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:  // edit a run in place
                for (std::size_t k = at; k < at + run && k < v.size(); ++k) v[k] += " /* e */";
                break;
        }
    }
    std::string out;
    for (const std::string& l : v) out += l + "\n";
    return out;
}

TEST(DiffAgainstGit, AddedAndDeletedLinesMatchGitNumstat) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    kwelt::test::TempTree dir("kwelt-diff-git");
    std::filesystem::create_directories(dir / "old");
    std::filesystem::create_directories(dir / "new");
    std::filesystem::create_directories(dir / "home");
    static const char* const kPool[] = {
        "{",        "}",       "",        "\treturn 0;",         "#include <stdio.h>",
        "/*",       " * text", " */",     "static int f(int x)", "\tif (x)",
        "\t\tx++;", "\t}",     "// note", "#define N 4",         "\tbreak;",
    };
    std::mt19937 rng(2024);
    std::vector<std::string> oldPaths, newPaths;
    for (int f = 0; f < 80; ++f) {
        std::vector<std::string> lines;
        const std::size_t n = rng() % 120;
        for (std::size_t i = 0; i < n; ++i) {
            lines.push_back(rng() % 4 == 0 ? "int u" + std::to_string(rng() % 50) + ";"
                                           : std::string(kPool[rng() % std::size(kPool)]));
        }
        std::string oldText;
        for (const std::string& l : lines) oldText += l + "\n";
        const std::string name = "f" + std::to_string(f) + ".c";
        oldPaths.push_back(kwelt::test::writeAll(dir / "old/" + name, oldText));
        newPaths.push_back(kwelt::test::writeAll(dir / "new/" + name, editedVersion(rng, lines)));
    }
    const kwelt::DiffResult r =
        kwelt::diffPathLists(dir / "old", oldPaths, dir / "new", newPaths, withJobs(2));
    ASSERT_EQ(r.rows.size(), oldPaths.size());
    for (const kwelt::DiffRow& row : r.rows) {
        const auto [gitAdded, gitDeleted] =
            gitNumstat(dir / "home", std::string(r.oldPath(row)), std::string(r.newPath(row)));
        const DiffCounts& c = row.counts;
        EXPECT_EQ(c.added.totalLines + c.changed.totalLines, gitAdded) << r.path(row);
        EXPECT_EQ(c.deleted.totalLines + c.changed.totalLines, gitDeleted) << r.path(row);
    }
}

}  // namespace

namespace {

// git's renames and line counts between two commits: "old\tnew" (the same
// path twice for a file in both) -> (added, deleted), from `git diff -M -z`.
std::map<std::string, std::pair<long, long>> gitRenameNumstat(const std::string& repo,
                                                              const std::string& home,
                                                              const std::string& flags) {
    const std::string cmd = "cd " + shellQuote(repo) + " && HOME=" + shellQuote(home) +
                            " GIT_CONFIG_NOSYSTEM=1 git diff " + flags +
                            " --minimal --numstat -z HEAD~1 HEAD";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; p != nullptr && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    if (p != nullptr) ::pclose(p);
    std::map<std::string, std::pair<long, long>> rows;
    std::size_t at = 0;
    auto field = [&](char end) {
        const std::size_t stop = out.find(end, at);
        std::string f = out.substr(at, stop - at);
        at = stop == std::string::npos ? out.size() : stop + 1;
        return f;
    };
    while (at < out.size()) {
        const long added = std::stol(field('\t'));
        const long deleted = std::stol(field('\t'));
        std::string oldPath, newPath;
        if (at < out.size() && out[at] == '\0') {  // a rename: "\0old\0new\0"
            ++at;
            oldPath = field('\0');
            newPath = field('\0');
        } else {
            oldPath = newPath = field('\0');
        }
        rows[oldPath + "\t" + newPath] = {added, deleted};
    }
    return rows;
}

}  // namespace

// Two commits with every kind of move: pure renames, renames with edits, a
// renamed folder, files that only look alike and plain adds and deletes. Read
// from the repository's objects and from checkouts of the two commits, the
// files paired and their added + changed and deleted + changed lines are
// git's (-M, and with renames off --no-renames).
TEST(DiffAgainstGit, RenamesMatchGitNumstat) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    kwelt::test::TempTree dir("kwelt-diff-renames");
    const std::string repo = dir / "repo";
    std::filesystem::create_directories(repo + "/lib/net");
    std::filesystem::create_directories(dir / "home");
    const std::string git = "cd " + shellQuote(repo) + " && HOME=" + shellQuote(dir / "home") +
                            " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
    ASSERT_EQ(std::system((git + "init -q .").c_str()), 0);
    std::mt19937 rng(7);
    auto text = [&](const std::string& tag, std::size_t n) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < n; ++i)
            lines.push_back(tag + "_" + std::to_string(i) + " = " + std::to_string(rng() % 97) +
                            ";");
        return lines;
    };
    auto joined = [](const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    };
    // name -> lines of the first commit
    std::map<std::string, std::vector<std::string>> first;
    for (int f = 0; f < 6; ++f)
        first["lib/net/n" + std::to_string(f) + ".c"] = text("net" + std::to_string(f), 30 + f);
    for (int f = 0; f < 8; ++f)
        first["src/s" + std::to_string(f) + ".c"] = text("src" + std::to_string(f), 40 + 3 * f);
    first["gone.h"] = text("gone", 20);
    first["same.h"] = text("same", 10);
    for (const auto& [name, lines] : first) {
        std::filesystem::create_directories(std::filesystem::path(repo + "/" + name).parent_path());
        kwelt::test::writeAll(repo + "/" + name, joined(lines));
    }
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
    // The second commit: the folder lib/net renamed, two files moved as they
    // are, three moved and edited (a fifth, a third and a tenth of their
    // lines), one edited in place, one deleted, two added.
    ASSERT_EQ(std::system((git + "mv lib/net lib/network && " + git +
                           "mv src/s0.c core/a.c 2>/dev/null || (mkdir -p " +
                           shellQuote(repo + "/core") + " && " + git + "mv src/s0.c core/a.c)")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((git + "mv src/s1.c src/renamed.c && " + git +
                           "mv src/s2.c core/b.c && " + git + "mv src/s3.c core/c.c && " + git +
                           "mv src/s4.c src/d.c && " + git + "rm -q gone.h")
                              .c_str()),
              0);
    auto edit = [&](const std::string& path, const std::vector<std::string>& lines, int every) {
        std::vector<std::string> v = lines;
        for (std::size_t i = 0; i < v.size(); i += static_cast<std::size_t>(every))
            v[i] = "edited_" + std::to_string(i) + "();";
        v.push_back("added_tail();");
        kwelt::test::writeAll(repo + "/" + path, joined(v));
    };
    edit("core/b.c", first["src/s2.c"], 5);
    edit("core/c.c", first["src/s3.c"], 3);
    edit("src/d.c", first["src/s4.c"], 10);
    edit("src/s5.c", first["src/s5.c"], 4);
    kwelt::test::writeAll(repo + "/src/new1.c", joined(text("fresh", 25)));
    kwelt::test::writeAll(repo + "/lib/new2.h", joined(text("other", 12)));
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm two").c_str()), 0);
    for (const char* rev : {"HEAD~1", "HEAD"}) {
        const std::string to = dir / (std::string(rev) == "HEAD" ? "new" : "old");
        std::filesystem::create_directories(to);
        ASSERT_EQ(std::system((git + "archive " + rev + " | tar -x -C " + shellQuote(to)).c_str()),
                  0);
    }

    for (const bool renames : {true, false}) {
        const auto expected = gitRenameNumstat(repo, dir / "home", renames ? "-M" : "--no-renames");
        kwelt::Sources revisionSide, folderSide;
        revisionSide.masks = folderSide.masks = "*.c;*.h";
        const auto side = [&](kwelt::Sources s, kwelt::Source::Kind kind, const std::string& at) {
            auto source = kwelt::Source::of(kind, at);
            source.repository = repo;
            s.items = {source};
            return s;
        };
        kwelt::DiffOptions options;
        options.jobs = 2;
        options.renames = renames;
        for (const bool fromObjects : {true, false}) {
            SCOPED_TRACE(std::string(fromObjects ? "revisions" : "checkouts") +
                         (renames ? ", renames" : ", no renames"));
            kwelt::DiffResult r;
            std::string error;
            const bool ok =
                fromObjects
                    ? kwelt::diffSources(
                          side(revisionSide, kwelt::Source::Kind::revision, "HEAD~1"),
                          side(revisionSide, kwelt::Source::Kind::revision, "HEAD"), options, {}, r,
                          error)
                    : kwelt::diffSources(side(folderSide, kwelt::Source::Kind::folder, dir / "old"),
                                         side(folderSide, kwelt::Source::Kind::folder, dir / "new"),
                                         options, {}, r, error);
            ASSERT_TRUE(ok) << error;
            std::map<std::string, std::pair<long, long>> ours;
            std::size_t moved = 0;
            for (const kwelt::DiffRow& row : r.rows) {
                if (row.status == DiffStatus::unchanged) continue;  // git lists changes only
                moved += row.moved;
                const std::string oldPath(r.oldRelativePath(row)), newPath(r.path(row));
                const std::string key = !row.inOld()   ? newPath + "\t" + newPath
                                        : !row.inNew() ? oldPath + "\t" + oldPath
                                                       : oldPath + "\t" + newPath;
                const DiffCounts& c = row.counts;
                ours[key] = {c.added.totalLines + c.changed.totalLines,
                             c.deleted.totalLines + c.changed.totalLines};
            }
            // git names a pure rename with no changed line too; ours is 移動.
            EXPECT_EQ(ours, expected);
            EXPECT_EQ(moved, renames ? 6u + 2u + 3u : 0u);
        }
    }
}

// ---- versions above the whole-file size ----------------------------------------

// A version bigger than DiffOptions::wholeFileSize is counted as it is read,
// never held whole nor compared line by line: unless the two are the same
// bytes, every old line is deleted and every new one added, and the row says
// so; such a file is not held whole to look for renames either, so it is
// never paired as moved. Folders, revisions read from loose objects and from
// a pack, and a revision beside its work tree alike; a file below the size is
// compared line by line as ever.
TEST(DiffWholeFiles, AboveTheSizeCountedAsRead) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    kwelt::test::TempTree dir("kwelt-whole");
    const std::string repo = dir / "repo";
    std::filesystem::create_directories(repo);
    const std::string git = "cd " + shellQuote(repo) + " && HOME=" + shellQuote(dir.path()) +
                            " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
    std::string bigOld, same;
    for (int i = 0; i < 40; ++i) {
        bigOld += "int a" + std::to_string(i) + ";\n";
        same += "// s" + std::to_string(i) + "\n";
    }
    std::string bigNew = bigOld;
    bigNew.replace(0, 7, "int b0;");
    bigNew += "#define Z\n";
    ASSERT_EQ(std::system((git + "init -q .").c_str()), 0);
    kwelt::test::writeAll(repo + "/big.c", bigOld);
    kwelt::test::writeAll(repo + "/same.c", same);
    kwelt::test::writeAll(repo + "/small.c", "int x;\n");
    kwelt::test::writeAll(repo + "/old_name.c", bigOld);
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
    kwelt::test::writeAll(repo + "/big.c", bigNew);
    kwelt::test::writeAll(repo + "/small.c", "int x;\nint y;\n");
    ASSERT_EQ(std::system((git + "mv old_name.c new_name.c && " + git + "commit -qam two").c_str()),
              0);
    for (const char* rev : {"HEAD~1", "HEAD"}) {
        const std::string to = dir / (std::string(rev) == "HEAD" ? "new" : "old");
        std::filesystem::create_directories(to);
        ASSERT_EQ(std::system((git + "archive " + rev + " | tar -x -C " + shellQuote(to)).c_str()),
                  0);
    }
    const LineCounts oldCount = kwelt::countBytes(bigOld.data(), bigOld.size());
    const LineCounts newCount = kwelt::countBytes(bigNew.data(), bigNew.size());
    const LineCounts sameCount = kwelt::countBytes(same.data(), same.size());

    struct Sides {
        const char* name;
        std::string oldText, newText;
        bool pack;  // the objects packed first
    };
    const Sides sides[] = {
        {"folders", dir / "old", dir / "new", false},
        {"revisions, loose", "HEAD~1", "HEAD", false},
        {"revision and work tree, loose", "HEAD~1", ".", false},
        {"revisions, packed", "HEAD~1", "HEAD", true},
        {"revision and work tree, packed", "HEAD~1", ".", true},
    };
    for (const Sides& s : sides) {
        SCOPED_TRACE(s.name);
        if (s.pack) {
            ASSERT_EQ(std::system((git + "gc -q && test ! -d .git/objects/" +
                                   "$(git rev-parse HEAD:big.c | cut -c1-2)")
                                      .c_str()),
                      0);
        }
        kwelt::Sources choice, oldSide, newSide;
        choice.masks = "*.c";
        std::string error;
        ASSERT_TRUE(kwelt::diffSidesOf(s.oldText, s.newText, repo, choice, oldSide, newSide, error))
            << error;
        for (const std::uint64_t limit : {std::uint64_t{100}, kwelt::DiffOptions{}.wholeFileSize}) {
            SCOPED_TRACE("whole-file size " + std::to_string(limit));
            kwelt::DiffOptions options = withJobs(2);
            options.wholeFileSize = limit;
            options.renames = true;
            kwelt::DiffResult r;
            ASSERT_TRUE(kwelt::diffSources(oldSide, newSide, options, {}, r, error)) << error;
            std::map<std::string, const kwelt::DiffRow*> rows;
            for (const kwelt::DiffRow& row : r.rows) rows[std::string(r.path(row))] = &row;
            if (limit == 100) {
                ASSERT_EQ(rows.size(), 5u);
                EXPECT_EQ(rows["new_name.c"]->status, DiffStatus::added);
                EXPECT_EQ(text(rows["new_name.c"]->counts.added), text(oldCount));
                EXPECT_EQ(rows["old_name.c"]->status, DiffStatus::deleted);
            } else {
                ASSERT_EQ(rows.size(), 4u);
                EXPECT_EQ(rows["new_name.c"]->status, DiffStatus::moved);
            }
            const kwelt::DiffRow& big = *rows["big.c"];
            EXPECT_EQ(big.status, DiffStatus::changed);
            EXPECT_EQ(big.oldStatus, OpenStatus::ok);
            EXPECT_EQ(big.newStatus, OpenStatus::ok);
            if (limit == 100) {
                EXPECT_TRUE(big.whole);
                EXPECT_EQ(text(big.counts), text(DiffCounts{newCount, none, oldCount, none}));
            } else {
                EXPECT_FALSE(big.whole);
                EXPECT_EQ(text(big.counts), text(DiffCounts{lc(1, 0, 0, 1, 0), lc(1, 1, 0, 0, 0),
                                                            none, lc(39, 39, 0, 0, 0)}));
            }
            // The same bytes on both sides are unchanged lines, whatever the size.
            const kwelt::DiffRow& unchanged = *rows["same.c"];
            EXPECT_FALSE(unchanged.whole);
            EXPECT_EQ(unchanged.status, DiffStatus::unchanged);
            EXPECT_EQ(text(unchanged.counts), text(DiffCounts{none, none, none, sameCount}));
            const kwelt::DiffRow& small = *rows["small.c"];
            EXPECT_FALSE(small.whole);
            EXPECT_EQ(text(small.counts),
                      text(DiffCounts{lc(1, 1, 0, 0, 0), none, none, lc(1, 1, 0, 0, 0)}));
            EXPECT_TRUE(r.readErrors.empty());
        }
    }
}
