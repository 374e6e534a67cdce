// Exclusion globs match as the shell matches names: "*", "?" and "[...]" never
// take a "/", and a glob with a "/" meets the path relative to the target.
#include "analysis/exclusions.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using kwelt::Exclusions;

struct Case {
    const char* glob;
    const char* text;  // the name, or the relative path for a glob with "/"
    bool excluded;
};

class GlobCases : public ::testing::TestWithParam<Case> {};
class UserForms : public ::testing::TestWithParam<Case> {};

TEST_P(GlobCases, MatchAsTheShellDoes) {
    const Case& c = GetParam();
    const std::string text = c.text;
    const std::string name = text.substr(text.rfind('/') + 1);
    EXPECT_EQ(Exclusions({c.glob}).excludes(name, text), c.excluded) << c.glob << " ~ " << c.text;
    // The C library's fnmatch is the reference where it exists.
    const bool onPath = std::string(c.glob).find('/') != std::string::npos;
    EXPECT_EQ(::fnmatch(c.glob, (onPath ? text : name).c_str(), FNM_PATHNAME) == 0, c.excluded)
        << c.glob << " ~ " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobCases,
    ::testing::Values(
        Case{"build", "build", true}, Case{"build", "src/build", true},
        Case{"build", "builder", false}, Case{"*.pb.cc", "a/x.pb.cc", true},
        Case{"*.pb.cc", "x.pb.h", false}, Case{"*", ".hidden", true}, Case{"?.c", "a.c", true},
        Case{"?.c", "ab.c", false}, Case{"src/gen", "src/gen", true},
        Case{"src/gen", "lib/src/gen", false}, Case{"src/*", "src/gen", true},
        Case{"src/*", "src/gen/x.c", false}, Case{"*/gen", "src/gen", true},
        Case{"*gen", "src/gen", true}, Case{"s*n", "src/gen", false},
        Case{"src?gen", "src/gen", false}, Case{"src[/]gen", "src/gen", false},
        Case{"[a-c]*.c", "b1.c", true}, Case{"[a-c]*.c", "d1.c", false},
        Case{"[!a-c]*.c", "d1.c", true}, Case{"[]x].c", "].c", true}, Case{"[]x].c", "x.c", true},
        Case{"[x.c", "[x.c", true}, Case{"\\*.c", "*.c", true}, Case{"\\*.c", "a.c", false},
        Case{"a*b*c", "aXbYbZc", true}, Case{"a*b*c", "aXbYbZ", false}, Case{"**", "deep", true},
        Case{"*.c", "", false}, Case{"テスト*", "テスト.c", true}, Case{"?", "テ", false}));

TEST(Exclusions, TrailingSlashIsDropped) {
    EXPECT_TRUE(Exclusions({"build/"}).excludes("build", "out/build"));
    EXPECT_TRUE(Exclusions({"src/gen/"}).excludes("gen", "src/gen"));
}

// The forms users write, meaning what they mean: "./x" and "/x" at the
// target's top only, "**/x" at any depth, a trailing "/" dropped.
TEST_P(UserForms, MeanWhatTheUserMeans) {
    const Case& c = GetParam();
    const std::string text = c.text;
    const std::string name = text.substr(text.rfind('/') + 1);
    EXPECT_EQ(Exclusions({c.glob}).excludes(name, text), c.excluded) << c.glob << " ~ " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserForms,
    ::testing::Values(
        Case{"./third_party", "third_party", true}, Case{"./third_party", "src/third_party", false},
        Case{"./third_party/", "third_party", true}, Case{"/third_party", "third_party", true},
        Case{"/third_party", "a/third_party", false}, Case{".//./src/gen", "src/gen", true},
        Case{"**/third_party", "third_party", true},
        Case{"**/third_party", "a/b/third_party", true}, Case{"**/lib/gen", "lib/gen", true},
        Case{"**/lib/gen", "x/y/lib/gen", true}, Case{"**/lib/gen", "x/lib/gens", false},
        Case{"**/*.pb.cc", "a/b/x.pb.cc", true}, Case{"build/", "out/build", true}));

// Which globs left something out is known afterwards, whichever glob came
// first, in whatever thread, and through any copy.
TEST(Exclusions, GlobsThatMatchedNothingAreKnown) {
    const Exclusions excluded({"build", "*.o", "third_party,test", "./nowhere", "bui*"});
    const Exclusions copy = excluded;
    EXPECT_TRUE(copy.excludes("build", "build"));
    std::thread other([&] { EXPECT_TRUE(excluded.excludes("x.o", "src/x.o")); });
    other.join();
    EXPECT_FALSE(excluded.excludes("nowhere", "src/nowhere"));
    EXPECT_EQ(excluded.unmatched(), (std::vector<std::string>{"third_party,test", "./nowhere"}));
    EXPECT_EQ(Exclusions().unmatched(), std::vector<std::string>{});
}

}  // namespace
