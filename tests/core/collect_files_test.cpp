#include "analysis/CollectFiles.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/unprivileged.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kwelt {
namespace {

using Paths = std::vector<std::string>;

using kwelt::test::TempTree;

Paths collect(const std::string& folder, const std::string& maskList, bool includeSubfolders) {
    Paths paths;
    CollectFiles(folder, maskList, &paths, includeSubfolders);
    return paths;
}

// ---- the main fixture ----------------------------------------------------------

// t/
//   B.c  a.CPP  c.h  d.txt  with blank.c  com,ma.c  quo"te.h  日本語.c
//   .hidden.c            a hidden file: masks take it
//   pipe.c               a FIFO (system entry): masks take it, nothing blocks
//   dangling.c -> nowhere (system entry)
//   lib/ x.c  deep/y.h  back -> ..   (a link back to t: a loop)
//   .git/ z.c            a hidden folder: never entered
//   alias -> lib         a link to a folder that is no ancestor: followed
class CollectFilesTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"B.c", "a.CPP", "c.h", "d.txt", "with blank.c", "com,ma.c",
                                 "quo\"te.h", "日本語.c", ".hidden.c"}) {
            t.file(name);
        }
        t.fifo("pipe.c");
        t.link("dangling.c", "nowhere");
        t.folder("lib");
        t.file("lib/x.c");
        t.folder("lib/deep");
        t.file("lib/deep/y.h");
        t.link("lib/back", "..");
        t.folder(".git");
        t.file(".git/z.c");
        t.link("alias", "lib");
    }

    TempTree t;
};

struct CollectCase {
    const char* name;
    std::string folder;  // relative to t
    std::string maskList;
    bool includeSubfolders;
    std::vector<std::string> expected;  // relative to t
};

TEST_F(CollectFilesTest, PathListsFollowTheExpansionRules) {
    const CollectCase cases[] = {
        {"OwnFilesMaskByMaskWithoutSubfolders", "", "*.c;*.cpp;*.h", false,
         {".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c", "日本語.c",
          "a.CPP", "c.h", "quo\"te.h"}},
        // The link back to t adds nothing; the link to lib is followed like a
        // folder of its own, and the hidden .git is not entered.
        {"SubfoldersDepthFirstBeforeOwnFiles", "", "*.c;*.cpp;*.h", true,
         {"alias/deep/y.h", "alias/x.c", "lib/deep/y.h", "lib/x.c", ".hidden.c", "B.c",
          "com,ma.c", "dangling.c", "pipe.c", "with blank.c", "日本語.c", "a.CPP", "c.h",
          "quo\"te.h"}},
        {"AllFilesTakesDotEntriesAndFolders", "lib", "*.*", false,
         {"lib/.", "lib/..", "lib/back", "lib/deep", "lib/x.c"}},
        {"AllFilesWithSubfoldersTakesHiddenFolderPathOnly", "", "*.*", true,
         {"alias/deep/.", "alias/deep/..", "alias/deep/y.h",
          "alias/.", "alias/..", "alias/back", "alias/deep", "alias/x.c",
          "lib/deep/.", "lib/deep/..", "lib/deep/y.h",
          "lib/.", "lib/..", "lib/back", "lib/deep", "lib/x.c",
          ".", "..", ".git", ".hidden.c", "a.CPP", "alias", "B.c", "c.h", "com,ma.c", "d.txt",
          "dangling.c", "lib", "pipe.c", "quo\"te.h", "with blank.c", "日本語.c"}},
        {"HiddenFolderAsTargetIsSearched", ".git", "*.c", true, {".git/z.c"}},
        {"MaskCaseIgnored", "", "*.C;*.Cpp", false,
         {".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c", "日本語.c",
          "a.CPP"}},
        {"RepeatedMaskRepeatsMatches", "lib/deep", "*.h;*.H", false,
         {"lib/deep/y.h", "lib/deep/y.h"}},
        {"FileMatchingTwoMasksComesTwice", "lib", "*.c;x.*", false, {"lib/x.c", "lib/x.c"}},
        {"QuotedMaskWithBlank", "", "\"with blank.c\"", false, {"with blank.c"}},
        {"JapaneseMask", "", "日本*", false, {"日本語.c"}},
        {"EmptyItemAddsNothing", "lib", "*.c;;", false, {"lib/x.c"}},
        {"EmptyMaskListAddsNothing", "", "", true, {}},
        {"BlankMaskListAddsNothing", "", "  ", false, {}},
        {"MissingFolderAddsNothing", "missing", "*.*", true, {}},
        {"FileAsFolderAddsNothing", "B.c", "*.*", true, {}},
        // Below lib, the link back to t is no ancestor of this descent, so it
        // is followed; in t, lib and alias are lib again and add nothing.
        {"LinkToTheTargetsParentIsFollowed", "lib", "*.h", true,
         {"lib/back/c.h", "lib/back/quo\"te.h", "lib/deep/y.h"}},
        {"LinkLoopAsTargetIsEntered", "lib/back", "*.h", true,
         {"lib/back/alias/deep/y.h", "lib/back/lib/deep/y.h", "lib/back/c.h", "lib/back/quo\"te.h"}},
        // Such a mask would search lib yet join its names to t, naming files
        // that are not there.
        {"MaskWithSlashSelectsNothing", "", "lib/*.c", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.folder.empty() ? t.path() : t / c.folder;
        Paths expected;
        for (const auto& relative : c.expected) expected.push_back(t / relative);
        EXPECT_EQ(collect(folder, c.maskList, c.includeSubfolders), expected);
    }
}

TEST_F(CollectFilesTest, AppendsToWhatIsThereAndKeepsDuplicates) {
    // The same files reached through two targets, the second through a link.
    Paths paths{"earlier"};
    CollectFiles(t / "lib", "*.c", &paths, false);
    CollectFiles(t / "alias", "*.c", &paths, false);
    CollectFiles(t / "lib", "*.c", &paths, false);
    EXPECT_EQ(paths, (Paths{"earlier", t / "lib/x.c", t / "alias/x.c", t / "lib/x.c"}));
}

TEST_F(CollectFilesTest, NoPathListDoesNothing) {
    CollectFiles(t.path(), "*.*", nullptr, true);
}

TEST_F(CollectFilesTest, PathsAreJoinedWithoutNormalising) {
    EXPECT_EQ(collect(t.path() + "/", "b.c", false), Paths{t.path() + "//B.c"});
    EXPECT_EQ(collect(t.path() + "/", "x.c", true),
              (Paths{t.path() + "//alias/x.c", t.path() + "//lib/x.c"}));
    EXPECT_EQ(collect(t / "lib/../lib", "x.c", false), Paths{t / "lib/../lib/x.c"});
}

TEST(CollectFilesRootTest, RootPathsCarryADoubledSlashAndNoDotEntries) {
    const Paths paths = collect("/", "*.*", false);
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        EXPECT_EQ(path.rfind("//", 0), 0u) << path;
        EXPECT_NE(path, "//.");
        EXPECT_NE(path, "//..");
    }
}

// ---- folders that cannot be read ----------------------------------------------

using kwelt::test::asUnprivileged;

TEST(CollectFilesPermissionTest, UnreadableSubfolderAddsNothing) {
    TempTree t;
    t.folder("open");
    t.file("open/a.c");
    t.folder("closed");
    t.file("closed/b.c");
    t.file("top.c");
    ::chmod((t / "closed").c_str(), 0);
    const std::string root = t.path();
    const std::string got = asUnprivileged([&] {
        std::string out;
        for (const auto& path : collect(root, "*.c", true)) out += path.substr(root.size()) + "|";
        return out;
    });
    EXPECT_EQ(got, "/open/a.c|/top.c|");
}

// ---- deep and wide trees --------------------------------------------------------

TEST(CollectFilesSizeTest, DeepTreeGivesDeepestFirst) {
    TempTree t;
    constexpr int kDepth = 200;
    std::string relative;
    std::vector<std::string> levels;  // folder of each level, relative
    for (int level = 0; level <= kDepth; ++level) {
        if (level > 0) {
            relative += (level > 1 ? "/" : "") + std::string("d");
            t.folder(relative);
        }
        levels.push_back(relative);
        t.file((relative.empty() ? "" : relative + "/") + "f.c");
    }
    Paths expected;
    for (int level = kDepth; level >= 0; --level) {
        expected.push_back(levels[level].empty() ? t / "f.c" : t / (levels[level] + "/f.c"));
    }
    EXPECT_EQ(collect(t.path(), "*.c", true), expected);
}

// Folders nested deeper than a path may be long: the levels whose search
// patterns fit are collected, deeper ones add nothing, and nothing breaks.
TEST(CollectFilesSizeTest, PathsTooLongForTheSystemAddNothing) {
    TempTree t;
    const std::string name(200, 'n');
    int fd = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string folder = t.path();
    Paths expected;
    for (int level = 0; level < 30; ++level) {
        const int file = ::openat(fd, "f.c", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        // The mask search names the folder, "/" and the mask.
        if (folder.size() + std::string("/*.c").size() < PATH_MAX) {
            expected.insert(expected.begin(), folder + "/f.c");
        }
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        folder += "/" + name;
    }
    ::close(fd);
    ASSERT_LT(expected.size(), 30u);  // the tree really is too deep
    EXPECT_EQ(collect(t.path(), "*.c", true), expected);
}

TEST(CollectFilesSizeTest, WideFolderKeepsSearchOrder) {
    TempTree t;
    constexpr int kFiles = 20000;
    Paths expected;
    for (int i = 0; i < kFiles; ++i) {
        // Alternating case: the order ignores it, so the numbers decide.
        char name[32];
        std::snprintf(name, sizeof name, "%c%05d.c", i % 2 == 0 ? 'F' : 'f', i);
        t.file(name);
        expected.push_back(t / name);
    }
    t.file("other.h");
    EXPECT_EQ(collect(t.path(), "*.c", true), expected);
}

// ---- a fake search ----------------------------------------------------------------

// A chain of folders "x/d/d/..." with no path length limit, where every
// third level is the same folder again: only the ancestor guard ends it.
class LoopingChainSearch final : public platform::DirectorySearch {
public:
    static constexpr std::size_t kMaxDepth = 1000;  // turns a missing guard into a failure, not a hang

protected:
    void doSearch(std::string_view pattern, std::uint32_t, platform::AttributeDetail,
                  platform::SearchResult& result) override {
        const std::size_t slash = pattern.rfind('/');
        const std::string_view folder = pattern.substr(0, slash);
        const std::string_view name = pattern.substr(slash + 1);
        if (folder.back() != 'x' && folder.back() != 'd') return;  // f.c is no folder
        const std::size_t level = folder.size() / 2;
        result.opened = true;
        result.folder = {1, level % 3};
        if (name == "*") {
            if (level < kMaxDepth) result.entries.push_back({"d", platform::kAttrFolder});
            result.entries.push_back({"f.c", platform::kAttrArchive});
        } else if (name == "*.c") {
            result.entries.push_back({"f.c", platform::kAttrArchive});
        }
    }
};

// The real search, asking to stop once it has read `readsBeforeStop` folders;
// counts the folders read after that.
class StoppingSearch final : public platform::DirectorySearch {
public:
    StoppingSearch(std::atomic<bool>& stop, int readsBeforeStop)
        : stop_(stop), left_(readsBeforeStop) {}
    int readsAfterStop = 0;

protected:
    void doSearch(std::string_view pattern, std::uint32_t accepted, platform::AttributeDetail detail,
                  platform::SearchResult& result) override {
        if (stop_) ++readsAfterStop;
        real_->search(pattern, accepted, detail, result);
        if (--left_ == 0) stop_ = true;
    }

private:
    std::atomic<bool>& stop_;
    int left_;
    std::unique_ptr<platform::DirectorySearch> real_ = platform::makeDirectorySearch();
};

TEST_F(CollectFilesTest, StopReadsNoFurtherFolderAndKeepsWhatWasAdded) {
    const Paths whole = collect(t.path(), "*.*", true);
    for (int reads : {1, 2, 4}) {
        SCOPED_TRACE(reads);
        std::atomic<bool> stop{false};
        StoppingSearch search(stop, reads);
        Paths paths{"earlier"};
        CollectFiles(t.path(), "*.*", &paths, true, search, &stop);
        EXPECT_EQ(search.readsAfterStop, 0);
        ASSERT_LT(paths.size(), whole.size() + 1);
        // What was added is where the whole expansion would have begun.
        EXPECT_TRUE(std::equal(paths.begin() + 1, paths.end(), whole.begin()));
    }
    // Asked before it begins: nothing is read, nothing added.
    std::atomic<bool> stop{true};
    StoppingSearch search(stop, 1);
    Paths paths;
    CollectFiles(t.path(), "*.*", &paths, false, search, &stop);
    EXPECT_EQ(search.readsAfterStop, 0);
    EXPECT_TRUE(paths.empty());
}

TEST(CollectFilesLoopTest, FolderThatIsItsOwnAncestorAddsNothing) {
    LoopingChainSearch search;
    Paths paths;
    CollectFiles("x", "*.c", &paths, true, search);
    EXPECT_EQ(paths, (Paths{"x/d/d/f.c", "x/d/f.c", "x/f.c"}));
}

}  // namespace
}  // namespace kwelt
