// What to count, as both programs describe it, turned into files: each kind of
// source, per-source masks, errors that keep what came before, and a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "analysis/sources.h"
#include "support/files.h"

namespace {

using kwelt::ExpandHooks;
using kwelt::Source;
using kwelt::SourceFile;
using kwelt::Sources;
using kwelt::test::TempTree;
using Kind = Source::Kind;

// Gives each test a fresh small tree and a helper that runs the expansion on it. The .git folder
// holds a file that matches "*.c", so its absence from the results shows that the folder was
// skipped.
class SourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.folder("src/sub");
        t.folder("src/.git");
        t.file("src/a.c", "a;\n");
        t.file("src/b.h", "b;\n");
        t.file("src/sub/c.c", "c;\n");
        t.file("src/.git/d.c", "d;\n");
        // Covers a CRLF line end, an empty line and a path that does not exist. Reading the list
        // must drop the first two and still keep the third.
        t.file("list.txt", t / "src/b.h" + "\r\n\n" + t / "nowhere.c" + "\n");
    }

    // Returns whatever paths were delivered, even when the expansion fails, so that tests can
    // check what came before an error. The outcome and its message are handed out only to callers
    // that ask for them.
    std::vector<std::string> expand(const Sources& sources, bool* ok = nullptr,
                                    std::string* error = nullptr, const ExpandHooks& hooks = {}) {
        std::vector<std::string> paths;
        std::string why;
        const bool listed = kwelt::expandSources(sources, kwelt::appendTo(paths), hooks, why);
        if (ok != nullptr) *ok = listed;
        if (error != nullptr) *error = why;
        return paths;
    }

    TempTree t{"kwelt-sources"};
};

// Order is part of what is checked: files of a subfolder come before those of the folder itself,
// so "src/sub/c.c" precedes "src/a.c". A file source is not looked at, which is why the folder
// "src/sub" passes through as a path.
TEST_F(SourcesTest, EachKindGivesItsFilesInOrder) {
    const struct {
        const char* name;
        std::vector<Source> items;
        std::vector<std::string> expected;  // relative to the tree
    } cases[] = {
        {"a folder target is expanded",
         {Source::of(Kind::target, t / "src")},
         {"src/sub/c.c", "src/a.c", "src/b.h"}},
        {"a target that is no folder is a file",
         {Source::of(Kind::target, t / "nowhere.c")},
         {"nowhere.c"}},
        {"a missing folder gives nothing", {Source::of(Kind::folder, t / "nowhere")}, {}},
        {"a file is taken as given", {Source::of(Kind::file, t / "src/sub")}, {"src/sub"}},
        {"a list gives its lines",
         {Source::of(Kind::list, t / "list.txt")},
         {"src/b.h", "nowhere.c"}},
        {"a folder's own masks", {Source::of(Kind::folder, t / "src", "*.h")}, {"src/b.h"}},
        {"in the order given, nothing merged",
         {Source::of(Kind::file, t / "src/a.c"), Source::of(Kind::folder, t / "src/sub"),
          Source::of(Kind::file, t / "src/a.c")},
         {"src/a.c", "src/sub/c.c", "src/a.c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sources sources;
        // Applies to folders that bring no masks of their own. The case with "*.h" replaces it,
        // and "a.c" drops out.
        sources.masks = "*.c;*.h";
        sources.items = c.items;
        std::vector<std::string> expected;
        // The tree's location is known only at run time, so the relative names are completed here.
        for (const std::string& relative : c.expected) expected.push_back(t / relative);
        EXPECT_EQ(expand(sources), expected);
    }
}

TEST_F(SourcesTest, FolderChoicesApplyToEveryFolder) {
    Sources sources;
    sources.masks = "*.c;*.h";
    sources.items = {Source::of(Kind::folder, t / "src")};
    sources.folders.recursive = false;
    EXPECT_EQ(expand(sources), (std::vector<std::string>{t / "src/a.c", t / "src/b.h"}));
    // Switched back on so that "src/sub/c.c" can be missing only because "sub" is excluded. The
    // second pattern removes "b.h", which leaves "a.c".
    sources.folders.recursive = true;
    sources.folders.excluded = kwelt::Exclusions({"sub", "*.h"});
    EXPECT_EQ(expand(sources), (std::vector<std::string>{t / "src/a.c"}));
}

TEST_F(SourcesTest, AnUnreadableListIsAnErrorAfterWhatCameBefore) {
    Sources sources;
    sources.masks = "*.c";
    // The sources are taken in turn and the failing list ends the work: "first.c" is kept although
    // no such file exists, and "never.c" is not reached.
    sources.items = {Source::of(Kind::file, t / "first.c"), Source::of(Kind::list, t / "no.txt"),
                     Source::of(Kind::file, t / "never.c")};
    // Starts as the opposite of the expected result, so the check fails if the helper does not set
    // it.
    bool ok = true;
    std::string error;
    EXPECT_EQ(expand(sources, &ok, &error), std::vector<std::string>{t / "first.c"});
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("no.txt"), std::string::npos) << error;
}

// The .git folder made in SetUp holds nothing but "d.c", so it does not turn the tree into a
// repository. The error must come with no paths, not with a plain folder listing in their place.
TEST_F(SourcesTest, TrackedFilesOutsideARepositoryAreAnError) {
    Sources sources;
    sources.masks = "*.c";
    sources.folders.trackedOnly = true;
    sources.items = {Source::of(Kind::folder, t / "src")};
    bool ok = true;
    std::string error;
    EXPECT_TRUE(expand(sources, &ok, &error).empty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
}

TEST_F(SourcesTest, AStopEndsTheExpansion) {
    Sources sources;
    sources.masks = "*.c";
    sources.items = {Source::of(Kind::folder, t / "src"), Source::of(Kind::file, t / "x.c")};
    // Set before the expansion begins, so not even "x.c", which needs no folder to be read, may
    // come through.
    std::atomic<bool> stop{true};
    ExpandHooks hooks;
    hooks.stop = &stop;
    bool ok = false;
    EXPECT_TRUE(expand(sources, &ok, nullptr, hooks).empty());
    EXPECT_TRUE(ok);  // stopped is not failed; the caller sees the flag
}

}  // namespace
