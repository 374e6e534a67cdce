// kwelt-count without -f writes what the output's name says; -f always wins.
#include <gtest/gtest.h>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::runKweltCount;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

TEST(KweltOutputNames, TheNameChoosesTheFormatUnlessFormatIsGiven) {
    TempTree dir("kwelt-output-names");
    writeAll(dir / "a.c", "int a;\n");
    struct Case {
        const char* name;
        std::vector<std::string> format;
        const char* startsWith;
    };
    const Case cases[] = {
        {"r.xlsx", {}, "PK\x03\x04"},  // a workbook, a zip package
        {"R.XLSX", {}, "PK\x03\x04"},
        {"r.json", {}, "{"},
        {"r.csv", {}, "No.,"},
        {"r.out", {}, "No.,"},  // a name that names no format: CSV, the default
        {"f.xlsx", {"-f", "csv"}, "No.,"},
        {"f.csv", {"-f", "json"}, "{"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.format;
        args.push_back("-o");
        args.push_back(dir / c.name);
        args.push_back(dir / "a.c");
        const kwelt::test::Outcome o = runKweltCount(args, dir.path());
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        const std::string written = readAll(dir / c.name);
        EXPECT_EQ(written.rfind(c.startsWith, 0), 0u) << c.name << ": " << written.substr(0, 40);
    }
}

}  // namespace
