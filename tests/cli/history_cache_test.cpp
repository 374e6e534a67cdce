// kwelt-count --history --cache with a cache file that is not what the
// program wrote: counts made up past a count's range, a file far larger than
// its repository could need, a link where the file goes, a folder another
// user controls. Each run gives the rows of a run without a cache, and never
// writes anywhere but a cache file of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/history_cache.h"
#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::DiffCounts;
using kwelt::HistoryCache;
using kwelt::LineCounts;
using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

using kwelt::test::Outcome;

std::string rawId(const std::string& hex) {
    std::string raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return raw;
}

class KweltHistoryCache : public ::testing::Test {
protected:
    // Two commits; a.c and copy.c hold the same bytes (one blob at two paths).
    void SetUp() override {
        repo_ = dir_.folder("repo");
        ASSERT_EQ(git("init -q ."), 0);
        writeAll(repo_ + "/a.c", "int a;\n// c\n#define X\n\n");
        writeAll(repo_ + "/copy.c", "int a;\n// c\n#define X\n\n");
        writeAll(repo_ + "/b.c", "b;\n");
        ASSERT_EQ(commit("2024-01-10T10:00:00", "one"), 0);
        writeAll(repo_ + "/b.c", "b;\nb2;\n");
        ASSERT_EQ(commit("2024-02-10T10:00:00", "two"), 0);

        plain_ = run({});
        ASSERT_EQ(plain_.status, 0) << plain_.err;
        const Outcome first = run({"--cache"}, privateCache());
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_EQ(first.out, plain_.out);
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "xdg/kwelt"))
            cacheName_ = entry.path().filename().string();
        ASSERT_EQ(cacheName_.rfind("history-", 0), 0u) << cacheName_;
        cacheFile_ = dir_ / "xdg/kwelt/" + cacheName_;
        good_ = readAll(cacheFile_);
    }
    int git(const std::string& args) { return kwelt::test::gitIn(repo_, args); }
    int commit(const std::string& date, const std::string& message) {
        return git("add -A && GIT_COMMITTER_DATE=" + date + " GIT_AUTHOR_DATE=" + date +
                   " git -c user.name=t -c user.email=t@t commit -qm " + message);
    }
    std::string blobOf(const std::string& path) {
        const std::string out = dir_ / "id";
        std::system(
            ("cd " + shellQuote(repo_) + " && git rev-parse HEAD:" + path + " >" + shellQuote(out))
                .c_str());
        return rawId(readAll(out).substr(0, 40));
    }
    std::string privateCache() const { return "XDG_CACHE_HOME=" + shellQuote(dir_ / "xdg"); }
    // --history --by commit with `args`; `prefix` goes before the program
    // (variables, or a shell command ending in ";").
    Outcome run(const std::vector<std::string>& args, const std::string& prefix = "") {
        std::vector<std::string> all = {"--history", "--by", "commit"};
        all.insert(all.end(), args.begin(), args.end());
        return kwelt::test::runKweltCountIn(repo_, all, dir_.path(), "export TZ=UTC && " + prefix);
    }
    // The cache file now holds a whole cache with the repository's own counts.
    void expectRebuilt() {
        struct stat st {};
        ASSERT_EQ(::lstat(cacheFile_.c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        // Never read here whole when it is the oversized file left in place.
        ASSERT_LT(st.st_size, 1 << 20);
        HistoryCache read;
        ASSERT_TRUE(read.parse(readAll(cacheFile_)));
        HistoryCache good;
        ASSERT_TRUE(good.parse(good_));
        EXPECT_EQ(read.blobs, good.blobs);
        EXPECT_EQ(read.pairs, good.pairs);
    }

    TempTree dir_{"kwelt-cli-history-cache"};
    std::string repo_;
    Outcome plain_;
    std::string cacheName_, cacheFile_, good_;
};

// Counts past a count's range make the cache a damaged one: the rows are
// counted from the repository and the file rebuilt.
TEST_F(KweltHistoryCache, MadeUpCountsAreRebuilt) {
    constexpr std::int64_t kQuarter = std::int64_t{1} << 61;
    struct Case {
        const char* what;
        std::function<void(HistoryCache&)> edit;
    };
    const Case cases[] = {
        // Each kind past half the range: the file's total wraps to 4.
        {"the kinds of every file wrapping around",
         [](HistoryCache& c) {
             for (auto& [id, counts] : c.blobs)
                 counts = LineCounts{4, 2 * kQuarter + 1, 2 * kQuarter + 1, 2 * kQuarter + 1,
                                     2 * kQuarter + 1};
         }},
        // Within the range in the file, past it once the tree holds it twice.
        {"one file's lines at two paths",
         [this](HistoryCache& c) {
             c.blobs[blobOf("a.c")] = LineCounts{2 * kQuarter, 2 * kQuarter, 0, 0, 0};
         }},
        {"the comparisons of a file past the range",
         [](HistoryCache& c) {
             for (auto& [ids, d] : c.pairs) {
                 d.added = LineCounts{3 * kQuarter, 3 * kQuarter, 0, 0, 0};
                 d.same = LineCounts{3 * kQuarter, 3 * kQuarter, 0, 0, 0};
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryCache cache;
        ASSERT_TRUE(cache.parse(good_));
        c.edit(cache);
        writeAll(cacheFile_, cache.serialize());
        const Outcome edited = run({"--cache"}, privateCache());
        EXPECT_EQ(edited.status, 0) << edited.err;
        EXPECT_EQ(edited.out, plain_.out);
        expectRebuilt();
    }
}

// A cache far larger than its repository could need is not read: the run
// goes on, under a memory limit that reading it would pass, and replaces it.
TEST_F(KweltHistoryCache, AnOversizedCacheIsReplaced) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' shadow memory needs the address space a limit takes
    // away: there the file is still refused and replaced, without the limit.
    const std::string limit;
#else
    const std::string limit = "ulimit -v 2097152; ";
#endif
    for (const char* size : {"3G", "20G"}) {
        SCOPED_TRACE(size);
        writeAll(cacheFile_, good_);
        ASSERT_EQ(std::system(
                      ("truncate -s " + std::string(size) + " " + shellQuote(cacheFile_)).c_str()),
                  0);
        const Outcome big = run({"--cache"}, limit + privateCache() + " timeout 60");
        EXPECT_EQ(big.status, 0) << big.err;
        EXPECT_EQ(big.out, plain_.out);
        expectRebuilt();
    }
}

// A link where the cache goes is replaced, never written through.
TEST_F(KweltHistoryCache, ALinkInTheFolderIsReplacedNotFollowed) {
    const std::string precious = dir_.file("precious", "precious\n");
    ASSERT_EQ(::chmod(precious.c_str(), 0600), 0);
    ASSERT_EQ(::unlink(cacheFile_.c_str()), 0);
    ASSERT_EQ(::symlink(precious.c_str(), cacheFile_.c_str()), 0);
    const Outcome linked = run({"--cache"}, privateCache());
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(linked.out, plain_.out);
    EXPECT_EQ(readAll(precious), "precious\n");
    expectRebuilt();
}

// A cache folder that another user owns, or that others may write in, is not
// used: the run counts without a cache and says so, and a link planted there
// is left alone.
TEST_F(KweltHistoryCache, AFolderOthersControlIsNotUsed) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        const char* said;
    };
    const Case cases[] = {
        {"writable by all", 0777, false, "may be written by others"},
        {"writable by its group", 0775, false, "may be written by others"},
        {"owned by nobody", 0755, true, "belongs to another user"},
    };
    const std::string precious = dir_.file("precious", "precious\n");
    ASSERT_EQ(::chmod(precious.c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && ::geteuid() != 0) {
            std::printf("skipped '%s': giving a folder to another user takes root\n", c.what);
            continue;
        }
        const std::string base = dir_.folder(std::string("other-") + c.what);
        const std::string folder = dir_.folder(std::string("other-") + c.what + "/kwelt");
        ASSERT_EQ(::symlink(precious.c_str(), (folder + "/" + cacheName_).c_str()), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
        }
        const Outcome run1 = run({"--cache"}, "XDG_CACHE_HOME=" + shellQuote(base));
        EXPECT_EQ(run1.status, 0) << run1.err;
        EXPECT_EQ(run1.out, plain_.out);
        EXPECT_NE(run1.err.find(c.said), std::string::npos) << run1.err;
        EXPECT_NE(run1.err.find("counting without a cache"), std::string::npos) << run1.err;
        EXPECT_EQ(readAll(precious), "precious\n");
        struct stat st {};
        ASSERT_EQ(::lstat((folder + "/" + cacheName_).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

}  // namespace
