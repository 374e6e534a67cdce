// The objects folders a repository's reads look in: its own, then those
// objects/info/alternates names. Every folder kept is tried by every object
// read, so what is kept must be what git itself would read from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/git_loose_objects.h"
#include "support/files.h"

namespace {

using kwelt::platform::objectFolders;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

class ObjectFolders : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.folder("repo/.git/objects/info");
        dir_.folder("shared/.git/objects");
        dir_.folder("deep/objects");
        writeAll(dir_ / "not-a-folder", "x");
    }
    std::string own() const { return dir_ / "repo/.git/objects/"; }
    std::string shared() const { return dir_ / "shared/.git/objects/"; }
    void alternates(const std::string& text) const {
        writeAll(dir_ / "repo/.git/objects/info/alternates", text);
    }
    TempTree dir_{"kwelt-object-folders"};
};

// Lines naming no folder are passed over (git and libgit2 do the same); a
// file of tens of thousands of them made every object read try each.
TEST_F(ObjectFolders, LinesNamingNoFolderAreNotKept) {
    std::string text;
    for (int i = 0; i < 32000; ++i) text += "../m" + std::to_string(i) + "\n";
    text += dir_ / "not-a-folder\n";
    text += shared() + "\n";
    alternates(text);
    EXPECT_EQ(objectFolders(own()), (std::vector<std::string>{own(), shared()}));
}

// One folder however it is spelt: absolute, relative to the objects folder,
// with "." and doubled or trailing slashes, CR line ends.
TEST_F(ObjectFolders, AFolderIsKeptOnceHoweverItIsSpelt) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += dir_ / "shared/.git/objects\n";
        text += "../../../shared/.git/objects\n";
        text += dir_ / "shared/./.git//objects//\r\n";
        text += "../objects\n";  // the repository's own folder again
    }
    alternates(text);
    EXPECT_EQ(objectFolders(own()), (std::vector<std::string>{own(), shared()}));
}

// Alternates of alternates are followed, comments and empty lines are not
// folders, and a repository whose own folder is missing has none.
TEST_F(ObjectFolders, AlternatesAreFollowedFromFolderToFolder) {
    alternates("# borrowed\n\n" + shared() + "\n");
    dir_.folder("shared/.git/objects/info");
    writeAll(dir_ / "shared/.git/objects/info/alternates", dir_ / "deep/objects\n");
    EXPECT_EQ(objectFolders(own()),
              (std::vector<std::string>{own(), shared(), dir_ / "deep/objects/"}));
    EXPECT_TRUE(objectFolders(dir_ / "nowhere/objects/").empty());
}

}  // namespace
