// Comparing revisions by their blobs: a blob that many paths hold is read and
// counted once, the rows staying those of the same files on disk; empty
// files moved are paired as git pairs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/diff.h"
#include "analysis/sources.h"
#include "support/files.h"

namespace {

using kwelt::test::shellQuote;
using Files = std::map<std::string, std::string>;  // relative path -> bytes

bool haveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// A repository whose tags each name a commit of exactly the files given,
// with a checkout of each tag beside it (a folder of the tag's name).
class TaggedTrees {
public:
    explicit TaggedTrees(const char* prefix) : dir_(prefix), repo_(dir_ / "repo") {
        std::filesystem::create_directories(repo_);
        std::filesystem::create_directories(dir_ / "home");
        EXPECT_EQ(git("init -q ."), 0);
    }
    int git(const std::string& args) const {
        return std::system(("cd " + shellQuote(repo_) + " && HOME=" + shellQuote(dir_ / "home") +
                            " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t " + args +
                            " >/dev/null 2>&1")
                               .c_str());
    }
    void tag(const std::string& name, const Files& files) {
        ASSERT_EQ(git("rm -rqf --ignore-unmatch ."), 0);
        for (const auto& [path, bytes] : files) {
            std::filesystem::create_directories(
                std::filesystem::path(repo_ + "/" + path).parent_path());
            kwelt::test::writeAll(repo_ + "/" + path, bytes);
        }
        ASSERT_EQ(git("add -A && git -c user.name=t -c user.email=t@t commit -q --allow-empty -m " +
                      name + " && git tag " + name),
                  0);
        const std::string checkout = dir_ / ("checkout-" + name);
        std::filesystem::create_directories(checkout);
        ASSERT_EQ(std::system(("cd " + shellQuote(repo_) + " && git archive " + name +
                               " | tar -x -C " + shellQuote(checkout))
                                  .c_str()),
                  0);
    }
    // What git says to `args`, as it says it.
    std::string gitSays(const std::string& args) const {
        const std::string out = dir_ / "git-says";
        EXPECT_EQ(std::system(("cd " + shellQuote(repo_) + " && HOME=" + shellQuote(dir_ / "home") +
                               " GIT_CONFIG_NOSYSTEM=1 git " + args + " >" + shellQuote(out))
                                  .c_str()),
                  0);
        return kwelt::test::readAll(out);
    }
    // The two tags compared: as revisions, or as the checkouts of them.
    kwelt::DiffResult diff(const std::string& oldTag, const std::string& newTag, bool revisions,
                           const kwelt::DiffOptions& options) const {
        auto side = [&](const std::string& tag) {
            kwelt::Sources s;
            s.masks = "*.c";
            auto source = revisions ? kwelt::Source::of(kwelt::Source::Kind::revision, tag)
                                    : kwelt::Source::of(kwelt::Source::Kind::folder,
                                                        dir_ / ("checkout-" + tag));
            source.repository = repo_;
            s.items = {source};
            return s;
        };
        kwelt::DiffResult r;
        std::string error;
        EXPECT_TRUE(kwelt::diffSources(side(oldTag), side(newTag), options, {}, r, error)) << error;
        return r;
    }

private:
    kwelt::test::TempTree dir_;
    std::string repo_;
};

std::string text(const kwelt::LineCounts& c) {
    return std::to_string(c.totalLines) + "," + std::to_string(c.effectiveLines) + "," +
           std::to_string(c.commentLines) + "," + std::to_string(c.macroLines) + "," +
           std::to_string(c.blankLines);
}

// Each row as a table shows it: its label, status, counts and read statuses.
std::vector<std::string> rowTexts(const kwelt::DiffResult& r) {
    std::vector<std::string> rows;
    for (const kwelt::DiffRow& row : r.rows) {
        const kwelt::DiffCounts& c = row.counts;
        rows.push_back(r.label(row) + " status " + std::to_string(static_cast<int>(row.status)) +
                       " added " + text(c.added) + " changed " + text(c.changed) + " deleted " +
                       text(c.deleted) + " same " + text(c.same) + " read " +
                       std::to_string(static_cast<int>(row.oldStatus)) + "/" +
                       std::to_string(static_cast<int>(row.newStatus)));
    }
    return rows;
}

// ---- a blob read once ------------------------------------------------------------

// A revision's blob is read once however many paths hold it: files added or
// deleted at many paths, the same blob at many paths on both sides, a file
// moved to many new names (found by one read of each blob) are each one read.
// Two different blobs paired as moved are still compared, each pair reading
// both. The rows are those of the checkouts of the same revisions, on one
// job and on two.
TEST(BlobsReadOnce, OneReadPerBlobTheRowsOfTheCheckouts) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    TaggedTrees trees("kwelt-blob-reads");
    std::string x;
    for (int i = 0; i < 60; ++i) x += "int v" + std::to_string(i) + " = 1; // note\n";
    const std::string y = x + "#define LAST\n";
    Files base = {{"a.c", "int a;\n"}};
    Files many = base, moved = base, edited = base;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(10 + i);
        many["x/p" + n + ".c"] = x;
        moved["y/q" + n + ".c"] = x;
    }
    for (int i = 0; i < 3; ++i) edited["z/r" + std::to_string(10 + i) + ".c"] = y;
    trees.tag("base", base);
    trees.tag("many", many);
    trees.tag("moved", moved);
    trees.tag("edited", edited);

    struct Case {
        const char* oldTag;
        const char* newTag;
        bool renames;
        std::uint64_t reads;  // a.c once, and the blobs as said above
        std::size_t rows;
    };
    const Case cases[] = {
        {"base", "many", true, 2, 13},
        {"many", "base", true, 2, 13},
        {"many", "many", true, 2, 13},
        {"many", "moved", false, 2, 25},
        {"many", "moved", true, 2, 13},
        // x and y once each to find the moves, then three pairs of both.
        {"many", "edited", true, 2 + 3 * 2 + 1, 13},
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.oldTag) + " -> " + c.newTag +
                         (c.renames ? ", renames" : "") + ", jobs " + std::to_string(jobs));
            kwelt::DiffOptions options;
            options.jobs = jobs;
            options.renames = c.renames;
            const kwelt::DiffResult byBlobs = trees.diff(c.oldTag, c.newTag, true, options);
            const kwelt::DiffResult byFiles = trees.diff(c.oldTag, c.newTag, false, options);
            EXPECT_EQ(byBlobs.blobsRead, c.reads);
            EXPECT_EQ(byFiles.blobsRead, 0u);
            EXPECT_EQ(byBlobs.rows.size(), c.rows);
            EXPECT_EQ(rowTexts(byBlobs), rowTexts(byFiles));
            EXPECT_TRUE(byBlobs.readErrors.empty());
        }
    }
}

// A stop keeps the rows compared by then, each with its counts: a row whose
// blob an earlier row read takes them from it wherever the stop comes.
TEST(BlobsReadOnce, AStopKeepsTheRowsComparedWithTheirCounts) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    TaggedTrees trees("kwelt-blob-stop");
    Files base = {{"a.c", "int a;\n"}}, many = base;
    for (int i = 0; i < 12; ++i) many["x/p" + std::to_string(10 + i) + ".c"] = "int p;\n// p\n";
    trees.tag("base", base);
    trees.tag("many", many);
    kwelt::DiffOptions options;
    const std::vector<std::string> whole = rowTexts(trees.diff("base", "many", true, options));
    ASSERT_EQ(whole.size(), 13u);
    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        std::atomic<bool> stop{false};
        options.jobs = jobs;
        options.stop = &stop;
        options.progress = [&](std::size_t i, std::size_t) {
            if (i == 6) stop = true;
        };
        const kwelt::DiffResult r = trees.diff("base", "many", true, options);
        const std::vector<std::string> rows = rowTexts(r);
        // One job stops before the seventh row; two may have done them all.
        if (jobs == 1) {
            EXPECT_EQ(rows.size(), 6u);
        }
        EXPECT_EQ(r.stopped, rows.size() < whole.size());
        ASSERT_GE(rows.size(), 6u);
        EXPECT_EQ(rows, std::vector<std::string>(whole.begin(), whole.begin() + rows.size()));
    }
}

// ---- empty files moved ------------------------------------------------------------

// The diff as `git diff --name-status` says it, sorted: "R\told\tnew" for a
// moved file, "D", "A" and "M" for the others; unchanged files are left out.
std::vector<std::string> nameStatus(const kwelt::DiffResult& r) {
    std::vector<std::string> lines;
    for (const kwelt::DiffRow& row : r.rows) {
        const std::string oldPath(r.oldRelativePath(row)), newPath(r.path(row));
        switch (row.status) {
            case kwelt::DiffStatus::moved: lines.push_back("R\t" + oldPath + "\t" + newPath); break;
            case kwelt::DiffStatus::movedChanged:
                lines.push_back("R (changed)\t" + oldPath + "\t" + newPath);
                break;
            case kwelt::DiffStatus::deleted: lines.push_back("D\t" + oldPath); break;
            case kwelt::DiffStatus::added: lines.push_back("A\t" + newPath); break;
            case kwelt::DiffStatus::changed: lines.push_back("M\t" + newPath); break;
            case kwelt::DiffStatus::unchanged: break;
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> gitNameStatus(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\n', at);
        std::string line = output.substr(at, end - at);
        at = end == std::string::npos ? output.size() : end + 1;
        if (line.rfind("R100\t", 0) == 0) line = "R" + line.substr(4);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// 150 empty files deleted and 43 added elsewhere: each added one, in order,
// takes the gone one of its name if it is among the first 100 not taken yet
// (new/e005.c), else the first not taken (lib/e130.c, new/e140.c and the
// other names), as git's exact renames pair them. Two files above the
// whole-file size are not read to be signed, and pair with nothing: not with
// each other, not with an empty file. Revisions and their checkouts alike.
TEST(EmptyFilesMoved, PairedAsGitPairsThem) {
    if (!haveGit()) GTEST_SKIP() << "git is not installed";
    TaggedTrees trees("kwelt-empty-renames");
    std::string bigOld, bigNew;
    for (int i = 0; i < 20; ++i) {
        bigOld += "int old" + std::to_string(i) + ";\n";
        bigNew += "// new " + std::to_string(i) + "\n";
    }
    Files one = {{"src/x.c", "int x;\n"}, {"old/big1.c", bigOld}};
    Files two = {{"src/x.c", "int x;\n"}, {"new/big2.c", bigNew}, {"lib/e130.c", ""}};
    auto three = [](int i) {
        const std::string n = std::to_string(i);
        return std::string(3 - n.size(), '0') + n;
    };
    for (int i = 0; i < 150; ++i) one["old/e" + three(i) + ".c"] = "";
    two["new/e005.c"] = "";
    two["new/e140.c"] = "";
    for (int i = 0; i < 40; ++i) two["new/k" + three(i) + ".c"] = "";
    trees.tag("one", one);
    trees.tag("two", two);

    const std::vector<std::string> git =
        gitNameStatus(trees.gitSays("diff -M --name-status one two"));
    ASSERT_EQ(
        std::count_if(git.begin(), git.end(), [](const std::string& l) { return l[0] == 'R'; }),
        43);
    ASSERT_NE(std::find(git.begin(), git.end(), "R\told/e005.c\tnew/e005.c"), git.end());
    for (const std::uint64_t limit : {std::uint64_t{100}, kwelt::DiffOptions{}.wholeFileSize}) {
        for (const bool revisions : {true, false}) {
            SCOPED_TRACE(std::string(revisions ? "revisions" : "checkouts") + ", whole-file size " +
                         std::to_string(limit));
            kwelt::DiffOptions options;
            options.jobs = 2;
            options.renames = true;
            options.wholeFileSize = limit;
            EXPECT_EQ(nameStatus(trees.diff("one", "two", revisions, options)), git);
        }
    }
}

}  // namespace
