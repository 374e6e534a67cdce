#include "analysis/CollectFiles.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwelt {
namespace {

using Paths = std::vector<std::string>;

using kwelt::test::TempTree;
using kwelt::test::writeAll;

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
        {"OwnFilesMaskByMaskWithoutSubfolders",
         "",
         "*.c;*.cpp;*.h",
         false,
         {".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c", "日本語.c",
          "a.CPP", "c.h", "quo\"te.h"}},
        // The link back to t adds nothing; the link to lib is followed like a
        // folder of its own, and the hidden .git is not entered.
        {"SubfoldersDepthFirstBeforeOwnFiles",
         "",
         "*.c;*.cpp;*.h",
         true,
         {"alias/deep/y.h", "alias/x.c", "lib/deep/y.h", "lib/x.c", ".hidden.c", "B.c", "com,ma.c",
          "dangling.c", "pipe.c", "with blank.c", "日本語.c", "a.CPP", "c.h", "quo\"te.h"}},
        {"AllFilesTakesDotEntriesAndFolders",
         "lib",
         "*.*",
         false,
         {"lib/.", "lib/..", "lib/back", "lib/deep", "lib/x.c"}},
        {"AllFilesWithSubfoldersTakesHiddenFolderPathOnly",
         "",
         "*.*",
         true,
         {"alias/deep/.",
          "alias/deep/..",
          "alias/deep/y.h",
          "alias/.",
          "alias/..",
          "alias/back",
          "alias/deep",
          "alias/x.c",
          "lib/deep/.",
          "lib/deep/..",
          "lib/deep/y.h",
          "lib/.",
          "lib/..",
          "lib/back",
          "lib/deep",
          "lib/x.c",
          ".",
          "..",
          ".git",
          ".hidden.c",
          "a.CPP",
          "alias",
          "B.c",
          "c.h",
          "com,ma.c",
          "d.txt",
          "dangling.c",
          "lib",
          "pipe.c",
          "quo\"te.h",
          "with blank.c",
          "日本語.c"}},
        {"HiddenFolderAsTargetIsSearched", ".git", "*.c", true, {".git/z.c"}},
        {"MaskCaseIgnored",
         "",
         "*.C;*.Cpp",
         false,
         {".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c", "日本語.c",
          "a.CPP"}},
        {"RepeatedMaskRepeatsMatches",
         "lib/deep",
         "*.h;*.H",
         false,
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
        {"LinkToTheTargetsParentIsFollowed",
         "lib",
         "*.h",
         true,
         {"lib/back/c.h", "lib/back/quo\"te.h", "lib/deep/y.h"}},
        {"LinkLoopAsTargetIsEntered",
         "lib/back",
         "*.h",
         true,
         {"lib/back/alias/deep/y.h", "lib/back/lib/deep/y.h", "lib/back/c.h",
          "lib/back/quo\"te.h"}},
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

// Without following links, only the target itself may be one.
TEST_F(CollectFilesTest, NoFollowEntersNoFolderThroughALink) {
    const struct {
        const char* name;
        std::string folder;
        std::string maskList;
        Paths expected;
    } cases[] = {
        {"LinksToFoldersAreLeftOut",
         "",
         "*.h;x.c",
         {"lib/deep/y.h", "lib/x.c", "c.h", "quo\"te.h"}},
        // A link is still a name the masks take; only the descent is refused.
        {"LinksStillMatchMasks",
         "lib",
         "*.*",
         {"lib/deep/.", "lib/deep/..", "lib/deep/y.h", "lib/.", "lib/..", "lib/back", "lib/deep",
          "lib/x.c"}},
        {"TargetThatIsALinkIsEntered", "alias", "*.h;*.c", {"alias/deep/y.h", "alias/x.c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Paths paths;
        CollectOptions options;
        options.walk.followLinks = false;
        CollectFiles(c.folder.empty() ? t.path() : t / c.folder, c.maskList, appendTo(paths),
                     options);
        Paths expected;
        for (const auto& relative : c.expected) expected.push_back(t / relative);
        EXPECT_EQ(paths, expected);
    }
}

// Each path comes with what its folder's listing told of it: a regular file
// as such, anything else (a link to a file too) as unknown, to be looked at.
TEST(CollectFilesKindTest, RegularFilesAreHandedOnAsSuch) {
    TempTree t;
    t.file("a.c");
    t.folder("sub");
    t.file("sub/b.c");
    t.fifo("pipe.c");
    t.link("to-a.c", "a.c");
    t.link("gone.c", "missing.c");
    t.folder("dir.c");
    std::vector<std::pair<std::string, PathKind>> got;
    CollectOptions options;
    CollectFiles(
        t.path(), "*.c",
        [&](std::string&& path, PathKind kind) {
            got.emplace_back(path.substr(t.path().size() + 1), kind);
        },
        options);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, PathKind>>{
                       {"sub/b.c", PathKind::regularFile},
                       {"a.c", PathKind::regularFile},
                       {"dir.c", PathKind::unknown},
                       {"gone.c", PathKind::unknown},
                       {"pipe.c", PathKind::unknown},
                       {"to-a.c", PathKind::unknown},
                   }));
}

TEST_F(CollectFilesTest, AppendsToWhatIsThereAndKeepsDuplicates) {
    // The same files reached through two targets, the second through a link.
    Paths paths{"earlier"};
    CollectFiles(t / "lib", "*.c", &paths, false);
    CollectFiles(t / "alias", "*.c", &paths, false);
    CollectFiles(t / "lib", "*.c", &paths, false);
    EXPECT_EQ(paths, (Paths{"earlier", t / "lib/x.c", t / "alias/x.c", t / "lib/x.c"}));
}

// ---- exclusions -----------------------------------------------------------------

TEST(Exclusions, GlobsMatchNamesAtAnyDepthOrOneRelativePath) {
    struct Case {
        std::vector<std::string> globs;
        std::string name, relative;
        bool excluded;
    };
    const Case cases[] = {
        {{"build"}, "build", "build", true},
        {{"build"}, "build", "src/build", true},   // a name, at any depth
        {{"build/"}, "build", "src/build", true},  // a trailing "/" is dropped
        {{"build"}, "Build", "Build", false},      // letter case is exact
        {{"*.gen.c"}, "x.gen.c", "a/b/x.gen.c", true},
        {{"?.c"}, "ab.c", "ab.c", false},
        {{"[ab].c"}, "b.c", "b.c", true},
        {{"src/gen"}, "gen", "src/gen", true},
        {{"src/gen"}, "gen", "lib/src/gen", false},  // a path is taken from the target
        {{"src/*"}, "c.c", "src/b/c.c", false},      // "*" never crosses "/"
        {{"src/*"}, "b", "src/b", true},
        {{"*"}, "anything", "deep/anything", true},
        {{"x", "y"}, "y", "y", true},
        {{}, "build", "build", false},
    };
    for (const Case& c : cases) {
        const Exclusions excluded(c.globs);
        EXPECT_EQ(excluded.excludes(c.name, c.relative), c.excluded)
            << (c.globs.empty() ? std::string("(none)") : c.globs.front()) << " on " << c.relative;
    }
}

// Every search made, so a test can see which folders were entered.
class RecordingSearch final : public platform::DirectorySearch {
public:
    std::vector<std::string> patterns;

protected:
    void doSearch(std::string_view pattern, std::uint32_t accepted,
                  platform::AttributeDetail detail, platform::SearchResult& result) override {
        patterns.emplace_back(pattern);
        inner_->search(pattern, accepted, detail, result);
    }

private:
    std::unique_ptr<platform::DirectorySearch> inner_ = platform::makeDirectorySearch();
};

TEST_F(CollectFilesTest, ExcludedEntriesAreLeftOutAndExcludedFoldersNotEntered) {
    const std::string masks = "*.c;*.cpp;*.h";
    const struct {
        const char* name;
        std::vector<std::string> globs;
        std::vector<std::string> expected;
    } cases[] = {
        {"FolderByName",
         {"lib"},
         {"alias/deep/y.h", "alias/x.c", ".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c",
          "with blank.c", "日本語.c", "a.CPP", "c.h", "quo\"te.h"}},
        {"NameAtEveryDepth",
         {"deep", "alias"},
         {"lib/x.c", ".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c",
          "日本語.c", "a.CPP", "c.h", "quo\"te.h"}},
        {"OneRelativePath",
         {"lib/deep", "alias"},
         {"lib/x.c", ".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c",
          "日本語.c", "a.CPP", "c.h", "quo\"te.h"}},
        {"FilesByName", {"*.c", "alias"}, {"lib/deep/y.h", "a.CPP", "c.h", "quo\"te.h"}},
        {"FileByRelativePath",
         {"lib/x.c", "*.CPP", "*.h"},
         {"alias/x.c", ".hidden.c", "B.c", "com,ma.c", "dangling.c", "pipe.c", "with blank.c",
          "日本語.c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSearch search;
        Paths paths;
        const Exclusions excluded(c.globs);
        CollectOptions options;
        options.excluded = &excluded;
        options.search = &search;
        CollectFiles(t.path(), masks, appendTo(paths), options);
        Paths expected;
        for (const auto& relative : c.expected) expected.push_back(t / relative);
        EXPECT_EQ(paths, expected);
        // Not one search below an excluded folder.
        for (const std::string& glob : c.globs) {
            if (glob.find('*') != std::string::npos || glob.find(".c") != std::string::npos)
                continue;
            const std::string below =
                glob.find('/') == std::string::npos ? "/" + glob + "/" : t / glob + "/";
            for (const std::string& pattern : search.patterns)
                EXPECT_EQ(pattern.find(below), std::string::npos) << pattern;
        }
    }
}

TEST_F(CollectFilesTest, NoExclusionGivesTheSamePathsAsBefore) {
    for (const char* masks : {"*.c;*.cpp;*.h", "*.*", "*.h;*.H"}) {
        for (bool subfolders : {false, true}) {
            Paths plain;
            Paths withNone;
            CollectFiles(t.path(), masks, &plain, subfolders);
            const Exclusions none(std::vector<std::string>{});
            CollectOptions options;
            options.includeSubfolders = subfolders;
            options.excluded = &none;
            CollectFiles(t.path(), masks, appendTo(withNone), options);
            EXPECT_EQ(withNone, plain) << masks << " " << subfolders;
        }
    }
}

// ---- tracked files (kwelt-count --git) ---------------------------------------------

// The tracked files the expansion would give, joined to `folder` as the
// expansion joins them.
void CollectTrackedFiles(const std::string& folder, const std::string& maskList,
                         const std::vector<std::string>& tracked, const Exclusions& excluded,
                         std::vector<std::string>& pathList) {
    for (std::size_t i : orderAsExpanded(maskList, tracked, true, excluded))
        pathList.push_back(kwelt::platform::joinPath(folder, tracked[i]));
}

// What git would list for the fixture: its regular files, byte-sorted, a
// tracked file in a hidden folder among them.
const std::vector<std::string> kTracked = {
    ".git/z.c", ".hidden.c",    "B.c",     "a.CPP",     "c.h",          "com,ma.c",
    "d.txt",    "lib/deep/y.h", "lib/x.c", "quo\"te.h", "with blank.c", "日本語.c",
};

// The expansion's paths without those that git cannot track: the links and
// what lies behind them, the FIFO.
Paths withoutUntrackable(const test::TempTree& t, const Paths& paths) {
    Paths kept;
    for (const std::string& path : paths) {
        const std::string relative = path.substr(t.path().size() + 1);
        if (relative.rfind("alias/", 0) == 0 || relative == "dangling.c" || relative == "pipe.c")
            continue;
        kept.push_back(path);
    }
    return kept;
}

TEST_F(CollectFilesTest, TrackedFilesComeInTheExpansionsOrder) {
    const struct {
        std::string masks;
        std::vector<std::string> globs;
    } cases[] = {
        {"*.c;*.cpp;*.h", {}},
        {"*.h;*.c;*.H", {}},  // mask by mask, twice where two masks match
        {"*.*", {}},          // files only: the folders' own paths are no tracked file
        {"*.c;*.h", {"deep"}},
        {"*.c;*.h", {"lib/x.c", "B.c"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.masks);
        Paths expanded;
        const Exclusions excluded(c.globs);
        CollectOptions options;
        options.excluded = &excluded;
        CollectFiles(t.path(), c.masks, appendTo(expanded), options);
        if (c.masks == "*.*") {
            std::erase_if(expanded, [&](const std::string& path) {
                return std::filesystem::is_directory(path);
            });
        }
        Paths tracked;
        CollectTrackedFiles(t.path(), c.masks, kTracked, Exclusions(c.globs), tracked);
        EXPECT_EQ(tracked, withoutUntrackable(t, expanded));
    }
}

// The order without a walk to compare with: subfolders first, depth first,
// then a folder's own files mask by mask; hidden and excluded folders are not
// entered, and without subfolders nothing below the target is taken.
TEST(OrderAsExpanded, SubfoldersFirstThenMaskByMask) {
    const std::vector<std::string> listed = {"a.c",      "sub/b.c",  "sub/deep/c.h",
                                             "z.h",      ".hid/x.c", "sub/deep/d.c",
                                             "both.c.h", "notes.txt"};
    const struct {
        std::string masks;
        bool subfolders;
        std::vector<std::string> globs;
        std::vector<std::string> order;
    } cases[] = {
        {"*.h;*.c",
         true,
         {},
         {"sub/deep/c.h", "sub/deep/d.c", "sub/b.c", "both.c.h", "z.h", "a.c"}},
        {"*.h;*.c", false, {}, {"both.c.h", "z.h", "a.c"}},
        {"*.h;*.c", true, {"deep"}, {"sub/b.c", "both.c.h", "z.h", "a.c"}},
        {"*.c*;*.h", false, {}, {"a.c", "both.c.h", "both.c.h", "z.h"}},  // matched twice
        {"*.cpp", true, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (std::size_t i : orderAsExpanded(c.masks, listed, c.subfolders, Exclusions(c.globs)))
            got.push_back(listed[i]);
        EXPECT_EQ(got, c.order) << c.masks << " subfolders " << c.subfolders;
    }
}

// The path-list form appends what the sink form hands on; without a list it
// has nothing to append to and reads nothing.
TEST_F(CollectFilesTest, ThePathListFormAppendsWhatTheSinkFormGives) {
    for (bool subfolders : {true, false}) {
        Paths viaList{"earlier"};
        CollectFiles(t.path(), "*.c;*.h", &viaList, subfolders);
        Paths viaSink{"earlier"};
        CollectOptions options;
        options.includeSubfolders = subfolders;
        CollectFiles(t.path(), "*.c;*.h", appendTo(viaSink), options);
        EXPECT_EQ(viaList, viaSink) << subfolders;
        EXPECT_GT(viaList.size(), 2u) << subfolders;
    }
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
    static constexpr std::size_t kMaxDepth =
        1000;  // turns a missing guard into a failure, not a hang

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
    void doSearch(std::string_view pattern, std::uint32_t accepted,
                  platform::AttributeDetail detail, platform::SearchResult& result) override {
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
        CollectFiles(t.path(), "*.*", appendTo(paths),
                     CollectOptions{true, nullptr, &stop, {}, &search});
        EXPECT_EQ(search.readsAfterStop, 0);
        ASSERT_LT(paths.size(), whole.size() + 1);
        // What was added is where the whole expansion would have begun.
        EXPECT_TRUE(std::equal(paths.begin() + 1, paths.end(), whole.begin()));
    }
    // Asked before it begins: nothing is read, nothing added.
    std::atomic<bool> stop{true};
    StoppingSearch search(stop, 1);
    Paths paths;
    CollectFiles(t.path(), "*.*", appendTo(paths),
                 CollectOptions{false, nullptr, &stop, {}, &search});
    EXPECT_EQ(search.readsAfterStop, 0);
    EXPECT_TRUE(paths.empty());
}

TEST(CollectFilesLoopTest, FolderThatIsItsOwnAncestorAddsNothing) {
    LoopingChainSearch search;
    Paths paths;
    CollectFiles("x", "*.c", appendTo(paths), CollectOptions{true, nullptr, nullptr, {}, &search});
    EXPECT_EQ(paths, (Paths{"x/d/d/f.c", "x/d/f.c", "x/f.c"}));
}

// ---- links that multiply the walk ------------------------------------------------

Paths collectWalked(const std::string& folder, const std::string& maskList, WalkReport& report) {
    Paths paths;
    CollectOptions options;
    options.walk.report = &report;
    CollectFiles(folder, maskList, appendTo(paths), options);
    return paths;
}

// A folder shared on purpose: lib/ with its own files and a subfolder, linked
// as inc/ into the folders w, x, y (and z where `fourth`).
void sharedFolderTree(const TempTree& t, bool fourth) {
    t.folder("lib/sub");
    t.file("lib/s.h");
    t.file("lib/sub/u.h");
    for (const char* user : {"w", "x", "y", "z"}) {
        if (std::string(user) == "z" && !fourth) break;
        t.folder(user);
        t.file(std::string(user) + "/own.h");
        t.link(std::string(user) + "/inc", "../lib");
    }
}

TEST(CollectFilesLinkTest, SharedFolderReachedFourTimesKeepsEveryPath) {
    TempTree t;
    sharedFolderTree(t, false);
    WalkReport report;
    Paths expected;
    for (const char* relative : {"lib/sub/u.h", "lib/s.h"}) expected.push_back(t / relative);
    for (const std::string user : {"w", "x", "y"}) {
        for (const char* relative : {"/inc/sub/u.h", "/inc/s.h", "/own.h"})
            expected.push_back(t / (user + relative));
    }
    EXPECT_EQ(collectWalked(t.path(), "*.h", report), expected);
    EXPECT_EQ(report.cutLinks, Paths{});
    // The same paths as the calls that take no report.
    EXPECT_EQ(collect(t.path(), "*.h", true), expected);
}

TEST(CollectFilesLinkTest, FifthWayIntoAFolderIsCutAndNamed) {
    TempTree t;
    sharedFolderTree(t, true);
    WalkReport report;
    const Paths paths = collectWalked(t.path(), "*.h", report);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), t / "z/own.h"), 1);
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                            [&](const std::string& p) { return p.starts_with(t / "z/inc"); }),
              0);
    EXPECT_EQ(paths.size(), 4u * 2u + 4u);  // lib's two files four times, four own files
    EXPECT_EQ(report.cutLinks, Paths{t / "z/inc"});
}

// Each folder d of `depth` levels holds f.c and the subfolders named by
// `siblings`; each subfolder holds a link to each of its siblings
// ("a/Lb -> ../b"). Gives the number of real folders.
std::size_t siblingLinkTree(const std::string& d, int depth, const std::string& siblings) {
    writeAll(d + "/f.c", "int x;\n");
    std::size_t folders = 1;
    if (depth == 0) return folders;
    for (char n : siblings) ::mkdir((d + "/" + n).c_str(), 0755);
    for (char n : siblings) {
        for (char m : siblings) {
            if (m == n) continue;
            const std::string link = d + "/" + n + "/L" + m;
            EXPECT_EQ(::symlink((std::string("../") + m).c_str(), link.c_str()), 0) << link;
        }
    }
    for (char n : siblings) folders += siblingLinkTree(d + "/" + n, depth - 1, siblings);
    return folders;
}

// Sibling links once doubled the walk at every level (4^depth folders
// entered). Now every real folder is entered at most kMaxFolderVisits times,
// and still none is lost.
TEST(CollectFilesLinkTest, SiblingLinksAreBoundedAndLoseNoFolder) {
    const std::pair<std::string, int> trees[] = {{"ab", 6}, {"abc", 4}};
    for (const auto& [siblings, depth] : trees) {
        SCOPED_TRACE(siblings);
        TempTree t;
        const std::size_t folders = siblingLinkTree(t.path(), depth, siblings);
        WalkReport report;
        const Paths paths = collectWalked(t.path(), "*.c", report);
        EXPECT_LE(paths.size(), kMaxFolderVisits * folders);
        std::map<std::string, std::size_t> perRealFile;
        for (const std::string& path : paths) {
            char real[PATH_MAX];
            ASSERT_NE(::realpath(path.c_str(), real), nullptr) << path;
            ++perRealFile[real];
        }
        EXPECT_EQ(perRealFile.size(), folders);  // every folder's f.c, under some path
        for (const auto& [real, times] : perRealFile) EXPECT_LE(times, kMaxFolderVisits) << real;
        EXPECT_FALSE(report.cutLinks.empty());
        const std::set<std::string> distinct(report.cutLinks.begin(), report.cutLinks.end());
        EXPECT_EQ(distinct.size(), report.cutLinks.size());
    }
}

// The files a narrow mask list passed over that have another C or C++ name:
// counted in every folder searched (not below it without subfolders), not
// when excluded, and never those the masks took or other names.
TEST(CollectFilesOtherSources, CountsWhatTheMasksMissed) {
    TempTree t;
    t.folder("src/third_party");
    t.folder("src/.hidden");
    for (const char* f :
         {"src/a.c", "src/b.hpp", "src/c.cc", "src/D.HPP", "src/notes.txt", "src/third_party/v.cxx",
          "src/third_party/w.c", "src/.hidden/x.hh", "top.inl"})
        t.file(f);
    t.folder("src/folder.h");  // a folder with a header's name is no file
    struct Case {
        std::string masks;
        bool subfolders;
        std::string excluded;
        std::size_t others;
    };
    const Case cases[] = {
        {"*.c;*.cpp;*.h", true, "", 5},   // b.hpp c.cc D.HPP v.cxx top.inl; hidden folder unread
        {"*.c;*.cpp;*.h", false, "", 1},  // top.inl
        {"*.c;*.cpp;*.h", true, "third_party", 4},
        {"*.c;*.cpp;*.h;*.hpp;*.cc", true, "", 2},
        {"*.*", true, "", 0},
    };
    for (const Case& c : cases) {
        Exclusions excluded(c.excluded.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.excluded});
        WalkReport report;
        CollectOptions options;
        options.includeSubfolders = c.subfolders;
        options.excluded = &excluded;
        options.walk.report = &report;
        Paths paths;
        CollectFiles(t.path(), c.masks, appendTo(paths), options);
        EXPECT_EQ(report.otherSources, c.others)
            << c.masks << " " << c.subfolders << " " << c.excluded;
    }
}

}  // namespace
}  // namespace kwelt
