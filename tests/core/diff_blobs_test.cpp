// Comparing revisions by their blobs: a blob that many paths hold is read and
// counted once, the rows staying those of the same files on disk; empty
// files moved are paired as git pairs them.
#include <gtest/gtest.h>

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
    // What `git diff` says between two tags (its output, as it gives it).
    std::string gitSays(const std::string& args) const {
        const std::string out = dir_ / "git-says";
        EXPECT_EQ(git(args + " >" + shellQuote(out)), 0);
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

}  // namespace
