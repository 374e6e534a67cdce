// Where a repository's objects come from, end to end: a clone that holds no
// objects of its own reads them through objects/info/alternates, whatever
// else that file names.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

using kwelt::test::Outcome;

class ObjectSources : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
        dir_.folder("origin");
        ASSERT_EQ(git("origin", "init -q ."), 0);
        writeAll(dir_ / "origin/a.c", "int a;\n");
        ASSERT_EQ(git("origin", "add -A && git -c user.name=t -c user.email=t@t commit -qm one"),
                  0);
        writeAll(dir_ / "origin/a.c", "int a;\n// two\n");
        writeAll(dir_ / "origin/b.h", "#define B\n");
        ASSERT_EQ(git("origin", "add -A && git -c user.name=t -c user.email=t@t commit -qm two"),
                  0);
        // Its objects stay in the origin: the clone names them in its
        // alternates file, behind 32,000 lines naming folders that are not.
        ASSERT_EQ(git("", "clone -q --shared origin clone"), 0);
        std::string lines;
        for (int i = 0; i < 32000; ++i) lines += "../gone" + std::to_string(i) + "\n";
        lines += readAll(dir_ / "clone/.git/objects/info/alternates");
        writeAll(dir_ / "clone/.git/objects/info/alternates", lines);
    }
    int git(const std::string& at, const std::string& args) {
        return std::system(("cd " + shellQuote(dir_ / at) + " && GIT_CONFIG_NOSYSTEM=1 git " +
                            args + " >/dev/null 2>&1")
                               .c_str());
    }
    // A run that does not end in a minute fails as status 124.
    Outcome run(const std::vector<std::string>& args) {
        return kwelt::test::runKweltCountIn(dir_ / "clone", args, dir_.path(), "timeout 60");
    }
    TempTree dir_{"kwelt-object-sources"};
};

TEST_F(ObjectSources, AlternatesNamingMissingFoldersStillReadTheBorrowedObjects) {
    Outcome o = run({"--diff", "HEAD~1", "HEAD", "--summary"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("\n追加,1\n変更,1\n"), std::string::npos) << o.out;

    o = run({"--history", "--by", "commit", "-f", "json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("\"files\": 2"), std::string::npos) << o.out;
}

}  // namespace
