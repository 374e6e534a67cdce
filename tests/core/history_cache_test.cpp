// The history's cache as a run finds it on disk: counts past a count's range,
// links, and folders others may write in are no cache, and a link is never
// written through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/history_cache.h"
#include "platform/cache_folder.h"
#include "platform/object_store.h"
#include "support/files.h"

namespace {

using namespace kwelt;
using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

constexpr std::int64_t kQuarter = std::int64_t{1} << 61;  // 2^63 / 4
constexpr std::int64_t kMost = INT64_MAX;

const std::string kA(20, 'a'), kB(20, 'b');

// Four kinds and their total, where it is in the range (the file holds no
// total: the reader makes it).
LineCounts kinds(std::int64_t code, std::int64_t comment, std::int64_t macro, std::int64_t blank) {
    LineCounts c{0, code, comment, macro, blank};
    (void)totalInRange(c);
    return c;
}

// What a run adds up must stay within a count's range: a cache whose counts
// do not is refused whole, and one that just fits is read as written.
TEST(HistoryCacheCounts, CountsAddingUpPastTheRangeAreRefused) {
    struct Case {
        const char* what;
        std::function<void(HistoryCache&)> fill;
        bool read;
    };
    const Case cases[] = {
        {"one count at the top of the range",
         [](HistoryCache& c) { c.blobs[kA] = kinds(kMost, 0, 0, 0); }, true},
        {"the four kinds of a file adding up to the top",
         [](HistoryCache& c) { c.blobs[kA] = kinds(kQuarter, kQuarter, kQuarter, kQuarter - 1); },
         true},
        {"two files adding up to the top",
         [](HistoryCache& c) {
             c.blobs[kA] = kinds(2 * kQuarter, 0, 0, 0);
             c.blobs[kB] = kinds(2 * kQuarter - 1, 0, 0, 0);
         },
         true},
        {"the four kinds of a file one past the top",
         [](HistoryCache& c) { c.blobs[kA] = kinds(kMost, 0, 0, 1); }, false},
        // Each past half the range: their total wraps around to a small number.
        {"the four kinds of a file wrapping around",
         [](HistoryCache& c) {
             const std::int64_t big = 2 * kQuarter + 1;
             c.blobs[kA] = LineCounts{4, big, big, big, big};
         },
         false},
        {"two files one past the top",
         [](HistoryCache& c) {
             c.blobs[kA] = kinds(2 * kQuarter, 0, 0, 0);
             c.blobs[kB] = kinds(2 * kQuarter, 0, 0, 0);
         },
         false},
        {"the kinds of a comparison past the top",
         [](HistoryCache& c) {
             DiffCounts d;
             d.added = kinds(2 * kQuarter, 0, 0, 0);
             d.same = kinds(2 * kQuarter, 0, 0, 0);
             c.pairs[kA + kB] = d;
         },
         false},
        {"a file and a comparison past the top",
         [](HistoryCache& c) {
             c.blobs[kA] = kinds(2 * kQuarter, 0, 0, 0);
             DiffCounts d;
             d.deleted = kinds(0, 0, 0, 2 * kQuarter);
             c.pairs[kA + kB] = d;
         },
         false},
    };
    for (const Case& c : cases) {
        HistoryCache written;
        c.fill(written);
        HistoryCache read;
        EXPECT_EQ(read.parse(written.serialize()), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(read.blobs, written.blobs) << c.what;
            EXPECT_EQ(read.pairs, written.pairs) << c.what;
        } else {
            EXPECT_TRUE(read.blobs.empty() && read.pairs.empty()) << c.what;
        }
    }
}

HistoryCache smallCache() {
    HistoryCache cache;
    cache.blobs[kA] = kinds(3, 1, 0, 1);
    cache.commits[kB] = {{"src/a.c", {}, kA}};
    return cache;
}

class HistoryCacheFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = tree_.folder("cache");
        ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
        path_ = folder_ + "/history-0123456789abcdef.bin";
    }
    // No repository: a cache is held to what any repository may have.
    bool load(HistoryCache& cache, bool& damaged) {
        return loadHistoryCache(path_, tree_ / "no-repository", cache, damaged);
    }
    TempTree tree_{"kwelt-history-cache"};
    std::string folder_;
    std::string path_;
};

TEST_F(HistoryCacheFolder, WrittenPrivateAndReadBack) {
    std::string error;
    ASSERT_TRUE(saveHistoryCache(path_, smallCache(), error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    HistoryCache read;
    bool damaged = true;
    ASSERT_TRUE(load(read, damaged));
    EXPECT_FALSE(damaged);
    EXPECT_EQ(read.blobs, smallCache().blobs);
    // Nothing but the cache is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"history-0123456789abcdef.bin"});
}

// A link where the cache goes is not read, and a save replaces the link
// itself: the file it leads to keeps its bytes.
TEST_F(HistoryCacheFolder, ALinkIsNeverFollowed) {
    const std::string elsewhere = tree_.file("elsewhere.bin", smallCache().serialize());
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), path_.c_str()), 0);
    HistoryCache read;
    bool damaged = false;
    EXPECT_FALSE(load(read, damaged));
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(read.blobs.empty());

    HistoryCache other = smallCache();
    other.blobs[kB] = kinds(1, 0, 0, 0);
    std::string error;
    ASSERT_TRUE(saveHistoryCache(path_, other, error)) << error;
    EXPECT_EQ(readAll(elsewhere), smallCache().serialize());
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_TRUE(load(read, damaged));
    EXPECT_EQ(read.blobs, other.blobs);
}

// What is there but cannot be a cache is damaged (and replaced by the next
// save); what is not there is only missing.
TEST_F(HistoryCacheFolder, WhatCannotBeReadIsDamaged) {
    HistoryCache read;
    bool damaged = true;
    EXPECT_FALSE(load(read, damaged));
    EXPECT_FALSE(damaged) << "no file is no damage";

    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"a dangling link", [](const std::string& p) { ::symlink("/nonexistent", p.c_str()); }},
        {"larger than any repository's cache",
         [](const std::string& p) {
             writeAll(p, smallCache().serialize());
             ::truncate(p.c_str(), std::int64_t{3} << 30);
         }},
        {"the wrong bytes", [](const std::string& p) { writeAll(p, "KWELT-HISTORY-CACHE 1\n"); }},
    };
    for (const Case& c : cases) {
        ::unlink(path_.c_str());
        ::rmdir(path_.c_str());
        c.make(path_);
        damaged = false;
        EXPECT_FALSE(load(read, damaged)) << c.what;
        EXPECT_TRUE(damaged) << c.what;
        EXPECT_TRUE(read.blobs.empty()) << c.what;
    }
}

// The repository's objects on disk bound what its cache may be: packs, loose
// objects and alternates' objects count, nothing else.
TEST(ObjectStore, CountsPacksLooseObjectsAndAlternates) {
    TempTree tree("kwelt-object-store");
    tree.folder("main.git/objects/pack");
    tree.folder("main.git/objects/ab");
    tree.folder("main.git/objects/info");
    tree.folder("main.git/objects/notes");
    tree.folder("shared/objects/pack");
    tree.folder("shared/objects/info");
    tree.file("main.git/objects/pack/p.pack", std::string(1000, 'p'));
    tree.file("main.git/objects/pack/p.idx", std::string(100, 'i'));
    tree.file("main.git/objects/ab/cdef", std::string(10, 'l'));
    tree.file("main.git/objects/notes/big", std::string(5000, 'n'));
    tree.file("main.git/objects/info/alternates", "# a comment\n" + tree / "shared/objects" + "\n" +
                                                      tree / "missing" +
                                                      "\n../../shared/objects\n");
    tree.file("shared/objects/pack/q.pack", std::string(20000, 'q'));
    // An alternate naming the first again is not counted twice.
    tree.file("shared/objects/info/alternates", tree / "main.git/objects" + "\n");
    // A work tree linked to the repository counts the common folder's objects.
    tree.folder("main.git/worktrees/w");
    tree.file("main.git/worktrees/w/commondir", "../..\n");

    EXPECT_EQ(platform::objectStoreBytes(tree / "main.git", UINT64_MAX), 21110u);
    EXPECT_EQ(platform::objectStoreBytes(tree / "main.git/worktrees/w", UINT64_MAX), 21110u);
    EXPECT_GE(platform::objectStoreBytes(tree / "main.git", 500), 500u);
    EXPECT_EQ(platform::objectStoreBytes(tree / "none.git", UINT64_MAX), 0u);
}

// A folder that someone else owns or may write in is never used: whoever
// may write there can put a link where the cache goes.
class CacheFolderOwner : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* now = ::getenv("XDG_CACHE_HOME")) saved_ = now;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    void useBase(const std::string& base) { ::setenv("XDG_CACHE_HOME", base.c_str(), 1); }
    // What userCacheFolder, a read and a write say of the folder made by `make`.
    void expectRefused(const std::function<void(const std::string&)>& make, const char* reason) {
        const std::string base = tree_.folder("base");
        useBase(base);
        const std::string folder = base + "/kwelt";
        make(folder);
        std::string found, error;
        EXPECT_FALSE(platform::userCacheFolder("kwelt", found, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        std::string bytes;
        error.clear();
        EXPECT_EQ(platform::readCacheFile(
                      folder + "/x.bin", [](std::uint64_t) { return true; }, bytes, error),
                  platform::CacheFileRead::refused);
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(platform::writeCacheFile(folder + "/x.bin", "new", error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(readAll(folder + "/x.bin"), "old");
    }
    TempTree tree_{"kwelt-cache-owner"};
    std::optional<std::string> saved_;
};

TEST_F(CacheFolderOwner, MadePrivateWhenMissing) {
    const std::string base = tree_ / "base";
    useBase(base);
    std::string folder, error;
    ASSERT_TRUE(platform::userCacheFolder("kwelt", folder, error)) << error;
    EXPECT_EQ(folder, base + "/kwelt");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(CacheFolderOwner, AFolderOthersMayWriteInIsNotUsed) {
    for (const mode_t mode : {0777, 0770, 0702}) {
        SCOPED_TRACE(mode);
        expectRefused(
            [mode](const std::string& folder) {
                ::mkdir(folder.c_str(), 0700);
                writeAll(folder + "/x.bin", "old");
                ::chmod(folder.c_str(), mode);
            },
            "may be written by others");
        ::chmod((tree_ / "base/kwelt").c_str(), 0700);
        ::unlink((tree_ / "base/kwelt/x.bin").c_str());
        ::rmdir((tree_ / "base/kwelt").c_str());
    }
}

TEST_F(CacheFolderOwner, AFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
    expectRefused(
        [](const std::string& folder) {
            ::mkdir(folder.c_str(), 0755);
            writeAll(folder + "/x.bin", "old");
            ::chown(folder.c_str(), 65534, 65534);
        },
        "belongs to another user");
}

}  // namespace
