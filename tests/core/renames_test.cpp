// Moved files paired as `git diff -M` pairs them: git's similarity (bytes in
// common over the larger size, counted in git's spans), its three rounds and
// its order, checked on hand-made cases and beside git itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/diff.h"
#include "analysis/renames.h"
#include "analysis/sources.h"
#include "support/files.h"

namespace {

using kwelt::test::shellQuote;
using Files = std::vector<std::pair<std::string, std::string>>;  // path, bytes
using Pairs = std::set<std::pair<std::string, std::string>>;     // old path, new path

kwelt::FileSignature signedAs(const std::string& path, const std::string& bytes) {
    kwelt::FileSignature s;
    s.path = path;
    kwelt::signContents(bytes, s);
    return s;
}

// `n` distinct lines of `width` bytes with their line feed, told apart by `tag`.
std::string block(const std::string& tag, int n, std::size_t width = 40) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string line = "int " + tag + "_" + std::to_string(i) + " = " + std::to_string(i) + ";";
        line.resize(width - 1, ' ');
        out += line + "\n";
    }
    return out;
}

// `text` with its lines `which` turned back to front: other lines of the same length.
std::string edited(const std::string& text, const std::vector<int>& which) {
    std::string out;
    int i = 0;
    for (std::size_t at = 0; at < text.size(); ++i) {
        const std::size_t end = text.find('\n', at) + 1;
        std::string line = text.substr(at, end - at);
        if (std::find(which.begin(), which.end(), i) != which.end())
            std::reverse(line.begin(), line.end() - 1);
        out += line;
        at = end;
    }
    return out;
}

// ---- git's similarity ------------------------------------------------------------

std::string repeated(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

struct SimilarityCase {
    const char* name;
    std::string gone, added;
    int score;  // in git's steps, 60000 the same
};

std::vector<SimilarityCase> similarityCases() {
    return {
        {"SameBytes", "int a;\nint b;\n", "int a;\nint b;\n", 60000},
        // 4 bytes of the 6 are in common: the CRs are in neither's spans.
        {"CrBeforeLfLeftOutOfText", "a\nb\n", "a\r\nb\r\n", 40000},
        // A NUL makes it binary: its CRs count, so only "\0\n" is in common.
        {"CrKeptInBinary", std::string("\0\na\nb\n", 6), std::string("\0\na\r\nb\r\n", 8), 15000},
        // "b\n" and the unended "c", 3 of 5 bytes.
        {"LastLineWithoutLineFeedCounts", "a\nb\nc", "x\nb\nc", 36000},
        // A span ends after 64 bytes: the first 64 of the 101 are in common.
        {"LongLineCutAfter64Bytes", std::string(100, 'x') + "\n",
         std::string(64, 'x') + std::string(36, 'y') + "\n", 64 * 60000 / 101},
        // Repeated lines count up to the fewer copies: 2 + 2 of 8 bytes.
        {"RepeatsCountUpToTheFewer", "a\na\na\nb\n", "a\nb\nb\nb\n", 30000},
        // Past a MiB the spans are counted in a table of every hash: 40,000
        // lines, a quarter of them another line, three quarters in common.
        {"LargeFileCountedInATable", repeated("int same_line_of_forty_bytes_each = 10;\n", 40000),
         repeated("int same_line_of_forty_bytes_each = 10;\n", 30000) +
             repeated("int another_line_forty_bytes_long = 20;\n", 10000),
         45000},
        {"EmptyAddedFile", "a\n", "", 0},
        {"EmptyGoneFile", "", "a\n", 0},
    };
}

void PrintTo(const SimilarityCase& c, std::ostream* os) { *os << c.name; }

class Similarity : public ::testing::TestWithParam<SimilarityCase> {};

TEST_P(Similarity, IsGitsScore) {
    const SimilarityCase& c = GetParam();
    EXPECT_DOUBLE_EQ(kwelt::similarity(signedAs("a.c", c.gone), signedAs("b.c", c.added)),
                     c.score / 60000.0);
}

INSTANTIATE_TEST_SUITE_P(Renames, Similarity, ::testing::ValuesIn(similarityCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- pairing: hand-made cases -----------------------------------------------------

// A banner of many short lines, as projects put at the top of every file.
const std::string kLicence =
    "/*****************************************************************\n"
    " *   _  __  __      __   _ _\n"
    " *  | |/ /  \\ \\    / /__| | |_\n"
    " *  | ' <    \\ \\/\\/ / -_) |  _|\n"
    " *  |_|\\_\\    \\_/\\_/\\___|_|\\__|\n"
    " *\n"
    " * Copyright (C) the project's authors.\n"
    " *\n"
    " * Licensed as the file COPYING says; see it for the terms.\n"
    " *\n"
    " * SPDX-License-Identifier: MIT\n"
    " *\n"
    " *****************************************************************/\n";

struct PairCase {
    const char* name;
    Files gone, added;
    Pairs pairs;
};

std::vector<PairCase> pairCases() {
    std::vector<PairCase> cases;
    {
        // Two small files with nothing but the banner and blank lines in
        // common: more than half of their lines, far less than half of their
        // bytes. Two that share a body are still paired.
        const std::string body = block("sec_client_mechanism", 10, 60);
        cases.push_back({"ALicenceAloneIsNoPair",
                         {{"lib/krb5.h", kLicence + "\n" + block("krb", 10, 60) + "\n"},
                          {"lib/mime.c", kLicence + "\n" + body + "\n"}},
                         {{"tests/memptr.c", kLicence + "\n" + block("memptr", 10, 60) + "\n"},
                          {"lib/mime2.c", kLicence + "\n" + edited(body, {3}) + "\n"}},
                         {{"lib/mime.c", "lib/mime2.c"}}});
    }
    {
        const std::string util = block("util", 20);
        // The name only one file on each side has is looked at first, and
        // three quarters in common pairs it, though another is more alike.
        cases.push_back(
            {"ANameOfOneFileEachSideGoesFirst",
             {{"x/util.c", util}},
             {{"y/util.c", edited(util, {0, 5, 10, 15})}, {"y/helpers.c", edited(util, {7})}},
             {{"x/util.c", "y/util.c"}}});
        // Below three quarters the name waits: the most alike goes first.
        cases.push_back({"ANameBelowThreeQuartersWaits",
                         {{"x/util.c", util}},
                         {{"y/util.c", edited(util, {0, 2, 4, 6, 8, 10, 12, 14})},
                          {"y/helpers.c", edited(util, {7, 9})}},
                         {{"x/util.c", "y/helpers.c"}}});
        // A name two gone files have is no hint: the most alike goes first.
        cases.push_back(
            {"ANameOfTwoFilesIsNoHint",
             {{"a/util.c", util}, {"b/util.c", block("other", 20)}},
             {{"y/util.c", edited(util, {0, 5, 10, 15})}, {"y/helpers.c", edited(util, {7})}},
             {{"a/util.c", "y/helpers.c"}}});
    }
    {
        // Of equal scores the same name goes first, then the first path in
        // byte order (a folder's files come after its subfolders' when it is
        // read, but "p.c" is before "z/r.c").
        const std::string base = block("base", 20);
        cases.push_back({"EqualScoresTheSameNameFirst",
                         {{"a/p.c", edited(base, {0, 1, 2, 3, 4, 5})},
                          {"b/q.c", edited(base, {10, 11, 12, 13, 14, 15})}},
                         {{"c/q.c", base}},
                         {{"b/q.c", "c/q.c"}}});
        cases.push_back({"EqualScoresThenTheFirstPath",
                         {{"z/r.c", edited(base, {10, 11, 12, 13, 14, 15})},
                          {"p.c", edited(base, {0, 1, 2, 3, 4, 5})}},
                         {{"c/q.c", base}},
                         {{"p.c", "c/q.c"}}});
    }
    {
        // Each added file keeps its four best gone files only. one.c's four
        // best (70%) are taken first by files more like them (90%); the
        // fifth (60%) was never its candidate, so it stays added.
        const std::string common = block("common", 7);
        Files gone, added;
        for (int k = 1; k <= 4; ++k) {
            const std::string own = block("own" + std::to_string(k), 3);
            gone.push_back({"src/s" + std::to_string(k) + ".c", common + own});
            added.push_back({"new/d" + std::to_string(k) + ".c", common + edited(own, {0})});
        }
        gone.push_back({"src/s5.c", edited(common, {6}) + block("own5", 3)});
        added.push_back({"new/one.c", common + block("fresh", 3)});
        cases.push_back({"OnlyEachFilesFourBestAreCandidates",
                         gone,
                         added,
                         {{"src/s1.c", "new/d1.c"},
                          {"src/s2.c", "new/d2.c"},
                          {"src/s3.c", "new/d3.c"},
                          {"src/s4.c", "new/d4.c"}}});
    }
    {
        // The same contents: the first gone path in byte order, or the first
        // of the same name.
        const std::string same = block("same", 5);
        cases.push_back({"SameContentsTheFirstPath",
                         {{"z/x.c", same}, {"x.c", same}},
                         {{"c/y.c", same}},
                         {{"x.c", "c/y.c"}}});
        cases.push_back({"SameContentsTheSameNameFirst",
                         {{"a/z.c", same}, {"b/x.c", same}},
                         {{"c/x.c", same}},
                         {{"b/x.c", "c/x.c"}}});
    }
    return cases;
}

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Two folders with the case's files, one diff of them; the pairs it found.
Pairs pairsOf(const kwelt::DiffResult& r) {
    Pairs out;
    for (const kwelt::DiffRow& row : r.rows)
        if (row.moved) out.insert({std::string(r.oldRelativePath(row)), std::string(r.path(row))});
    return out;
}

void writeFiles(const std::string& root, const Files& files) {
    for (const auto& [path, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
        kwelt::test::writeAll(root + "/" + path, bytes);
    }
}

kwelt::Sources sourcesOf(kwelt::Source::Kind kind, const std::string& at,
                         const std::string& repository = {}) {
    kwelt::Sources s;
    s.masks = "*.c;*.h";
    auto source = kwelt::Source::of(kind, at);
    source.repository = repository;
    s.items = {source};
    return s;
}

Pairs folderPairs(const Files& gone, const Files& added) {
    kwelt::test::TempTree dir("kwelt-renames");
    writeFiles(dir / "old", gone);
    writeFiles(dir / "new", added);
    kwelt::DiffOptions options;
    options.renames = true;
    kwelt::DiffResult r;
    std::string error;
    EXPECT_TRUE(kwelt::diffSources(sourcesOf(kwelt::Source::Kind::folder, dir / "old"),
                                   sourcesOf(kwelt::Source::Kind::folder, dir / "new"), options, {},
                                   r, error))
        << error;
    return pairsOf(r);
}

class Pairing : public ::testing::TestWithParam<PairCase> {};

TEST_P(Pairing, AsWorkedOut) {
    const PairCase& c = GetParam();
    EXPECT_EQ(folderPairs(c.gone, c.added), c.pairs);
}

// ---- beside git ---------------------------------------------------------------------

bool haveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// A repository whose first commit holds `gone` and second `added`: the pairs
// `git diff -M` finds between them, and the diff's of the two revisions.
class TwoCommits {
public:
    TwoCommits(const Files& gone, const Files& added) : dir_("kwelt-renames-git") {
        repo_ = dir_ / "repo";
        std::filesystem::create_directories(repo_);
        std::filesystem::create_directories(dir_ / "home");
        EXPECT_EQ(git("init -q ."), 0);
        writeFiles(repo_, gone);
        EXPECT_EQ(git("add -A && " + gitCommand() + " commit -qm one"), 0);
        EXPECT_EQ(git("rm -rqf ."), 0);
        writeFiles(repo_, added);
        EXPECT_EQ(git("add -A && " + gitCommand() + " commit -qm two"), 0);
    }

    Pairs gits() const {
        const std::string out = dir_ / "name-status";
        EXPECT_EQ(git("diff -M --name-status -z HEAD~1 HEAD -- '*.c' '*.h' >" + shellQuote(out)),
                  0);
        const std::string text = kwelt::test::readAll(out);
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\0', at);
            fields.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        Pairs pairs;
        for (std::size_t i = 0; i < fields.size();) {
            if (fields[i][0] == 'R' && i + 2 < fields.size()) {
                pairs.insert({fields[i + 1], fields[i + 2]});
                i += 3;
            } else {
                i += 2;
            }
        }
        return pairs;
    }

    Pairs ours() const {
        kwelt::DiffOptions options;
        options.renames = true;
        kwelt::DiffResult r;
        std::string error;
        EXPECT_TRUE(kwelt::diffSources(sourcesOf(kwelt::Source::Kind::revision, "HEAD~1", repo_),
                                       sourcesOf(kwelt::Source::Kind::revision, "HEAD", repo_),
                                       options, {}, r, error))
            << error;
        return pairsOf(r);
    }

private:
    // No configuration of the user's or the system's (diff.renameLimit,
    // diff.renames) may change what git finds.
    std::string gitCommand() const {
        return "HOME=" + shellQuote(dir_ / "home") +
               " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t";
    }
    int git(const std::string& args) const {
        return std::system(
            ("cd " + shellQuote(repo_) + " && " + gitCommand() + " " + args + " 2>/dev/null")
                .c_str());
    }

    kwelt::test::TempTree dir_;
    std::string repo_;
};

TEST_P(Pairing, AsGitPairsThem) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    const PairCase& c = GetParam();
    const TwoCommits commits(c.gone, c.added);
    EXPECT_EQ(commits.gits(), c.pairs);
    EXPECT_EQ(commits.ours(), c.pairs);
}

INSTANTIATE_TEST_SUITE_P(Renames, Pairing, ::testing::ValuesIn(pairCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Many files made of the same few texts, edited at random, some with CRLF,
// one binary, some empty, some copies, names shared across folders: whatever
// git pairs, we pair. Every file ends with a line feed, so that git before
// 2.44 (which dropped an unended last line) agrees too.
TEST(RenamesBesideGit, LookAlikeFilesPairedAsGitPairsThem) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<std::vector<std::string>> texts;
        for (int t = 0; t < 6; ++t) {
            std::vector<std::string> lines;
            const int n = 8 + static_cast<int>(rng() % 30);
            for (int i = 0; i < n; ++i)
                lines.push_back("t" + std::to_string(t) + "(" + std::to_string(i) + ");" +
                                std::string(rng() % 70, static_cast<char>('a' + rng() % 26)));
            texts.push_back(lines);
        }
        auto variant = [&](int k) {
            std::vector<std::string> v = texts[rng() % texts.size()];
            for (int e = static_cast<int>(rng() % 12); e > 0; --e) {
                const std::size_t at = rng() % v.size();
                switch (rng() % 3) {
                    case 0: v[at] += "_" + std::to_string(k); break;
                    case 1:
                        v.insert(v.begin() + static_cast<long>(at), "new" + std::to_string(e));
                        break;
                    default:
                        if (v.size() > 1) v.erase(v.begin() + static_cast<long>(at));
                }
            }
            const bool crlf = rng() % 6 == 0;
            std::string out = rng() % 15 == 0 ? std::string("\0\n", 2) : std::string();
            for (const std::string& l : v) out += l + (crlf ? "\r\n" : "\n");
            return out;
        };
        static const char* const kNames[] = {"util", "main", "io", "parse", "list", "map"};
        auto pathOf = [&](const char* side, int k) {
            return std::string(side) + std::to_string(rng() % 4) + "/" + kNames[rng() % 6] +
                   std::to_string(k % 3) + ".c";
        };
        std::map<std::string, std::string> gone, added;
        for (int k = 0; k < 40; ++k) gone[pathOf("old", k)] = k % 13 == 0 ? "" : variant(k);
        for (int k = 0; k < 40; ++k) {
            std::string bytes = k % 7 == 0 && !gone.empty()
                                    ? std::next(gone.begin(), rng() % gone.size())->second
                                : k % 17 == 0 ? ""
                                              : variant(k);
            added[pathOf("new", k)] = bytes;
        }
        const TwoCommits commits(Files(gone.begin(), gone.end()),
                                 Files(added.begin(), added.end()));
        const Pairs git = commits.gits();
        EXPECT_GT(git.size(), 10u);  // the case is one of many pairs
        EXPECT_EQ(commits.ours(), git);
    }
}

// ---- the limit ------------------------------------------------------------------------

// Past the limit on gone times added files left, only the same contents and
// a name one file on each side has are paired, and the result says so.
TEST(RenameLimit, PastItOnlyTheFirstTwoRoundsPair) {
    const std::string u = block("u", 20), v = block("v", 20), w = block("w", 20);
    const std::vector<kwelt::FileSignature> gone = {signedAs("x/same.c", w),
                                                    signedAs("x/util.c", u), signedAs("x/old.c", v),
                                                    signedAs("x/left.c", block("left", 20))};
    const std::vector<kwelt::FileSignature> added = {signedAs("y/moved.c", w),
                                                     signedAs("y/util.c", edited(u, {3})),
                                                     signedAs("y/new.c", edited(v, {3}))};
    using P = std::vector<std::pair<std::size_t, std::size_t>>;
    const kwelt::RenamePairs within = kwelt::pairRenames(gone, added, 2);  // 2 x 1 left
    EXPECT_FALSE(within.limited);
    EXPECT_EQ(within.pairs, (P{{0, 0}, {1, 1}, {2, 2}}));
    const kwelt::RenamePairs past = kwelt::pairRenames(gone, added, 1);
    EXPECT_TRUE(past.limited);
    EXPECT_EQ(past.pairs, (P{{0, 0}, {1, 1}}));
}

// A file that could not be read pairs with nothing, not even by its name.
TEST(RenamePairs, AFileNotReadPairsWithNothing) {
    const std::string u = block("u", 20);
    kwelt::FileSignature unread;
    unread.path = "x/util.c";
    const kwelt::RenamePairs r =
        kwelt::pairRenames({unread, signedAs("x/other.c", block("o", 20))},
                           {signedAs("y/util.c", u), signedAs("y/other.c", block("o", 20))});
    EXPECT_EQ(r.pairs, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
}

}  // namespace
