// Exclusion globs match as the shell matches names: "*", "?" and "[...]" never
// take a "/", and a glob with a "/" meets the path relative to the target.
#include "analysis/exclusions.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using kwelt::Exclusions;

struct Case {
    const char* glob;
    const char* text;  // the name, or the relative path for a glob with "/"
    bool excluded;
};

class GlobCases : public ::testing::TestWithParam<Case> {};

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

}  // namespace
