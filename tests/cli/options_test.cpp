// kwelt-count's option parser in-process: argument lists in, an options value
// or a usage error out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace {

using kwelt::cli::ParsedCommandLine;
using kwelt::cli::Target;
using Action = ParsedCommandLine::Action;

ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kwelt-count");
    return kwelt::cli::parseCommandLine(args);
}

TEST(Options, DefaultsWithOneTarget) {
    ParsedCommandLine p = parse({"src"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.masks, "*.c;*.cpp;*.h");
    EXPECT_FALSE(p.options.recursive);
    EXPECT_EQ(p.options.format->name, "csv");
    EXPECT_EQ(p.options.outputPath, "");
    EXPECT_EQ(p.options.jobs, 0u);
    EXPECT_EQ(p.options.targets, (std::vector<Target>{{Target::path, "src"}}));
}

TEST(Options, TargetsAndListsKeepCommandLineOrder) {
    ParsedCommandLine p = parse({"a", "--files-from", "l1", "-r", "b", "--files-from=-", "--", "-c"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.targets,
              (std::vector<Target>{{Target::path, "a"},
                                   {Target::listFile, "l1"},
                                   {Target::path, "b"},
                                   {Target::listFile, "-"},
                                   {Target::path, "-c"}}));
    EXPECT_TRUE(p.options.recursive);
}

TEST(Options, ValuesInShortAndLongForms) {
    ParsedCommandLine p = parse({"-m", "*.h", "-ftable", "--output=o.txt", "-j", "3", "x"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.masks, "*.h");
    EXPECT_EQ(p.options.format->name, "table");
    EXPECT_EQ(p.options.outputPath, "o.txt");
    EXPECT_EQ(p.options.jobs, 3u);
    EXPECT_EQ(parse({"--format", "json", "--jobs=1024", "x"}).options.format->name, "json");
}

TEST(Options, HelpAndVersionWinOverEverythingAfterThem) {
    EXPECT_EQ(parse({"--help"}).action, Action::help);
    EXPECT_EQ(parse({"-h", "-f", "bogus"}).action, Action::help);
    EXPECT_EQ(parse({"--version"}).action, Action::version);
    EXPECT_EQ(kwelt::cli::versionText(),
              std::string("kwelt-count ") + KWELT_DISPLAY_VERSION + " (" + KWELT_VERSION + ")");
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

class OptionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OptionErrors, NameWhatWasWrong) {
    ParsedCommandLine p = parse(GetParam().args);
    EXPECT_EQ(p.action, Action::usageError);
    EXPECT_EQ(p.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Usage, OptionErrors,
    ::testing::Values(
        ErrorCase{"NoTarget", {}, "no target given"},
        ErrorCase{"OnlyOptions", {"-r", "-m", "*.c"}, "no target given"},
        ErrorCase{"UnknownFormat", {"-f", "xml", "x"},
                  "unknown format 'xml' (use csv, table, json or xlsx)"},
        ErrorCase{"XlsxWithoutOutput", {"-f", "xlsx", "x"}, "xlsx needs -o FILE"},
        ErrorCase{"XlsxToStandardOutput", {"-o", "-", "x", "--format=xlsx"}, "xlsx needs -o FILE"},
        ErrorCase{"JobsZero", {"-j", "0", "x"}, "invalid job count '0' (a number from 1 to 1024)"},
        ErrorCase{"JobsTooMany", {"-j", "1025", "x"}, "invalid job count '1025' (a number from 1 to 1024)"},
        ErrorCase{"JobsNegative", {"-j", "-2", "x"}, "invalid job count '-2' (a number from 1 to 1024)"},
        ErrorCase{"JobsTrailing", {"-j", "2x", "x"}, "invalid job count '2x' (a number from 1 to 1024)"},
        ErrorCase{"JobsEmpty", {"--jobs=", "x"}, "invalid job count '' (a number from 1 to 1024)"},
        ErrorCase{"MissingValue", {"x", "-m"}, "option '-m' needs an argument"},
        ErrorCase{"UnknownShort", {"-z", "x"}, "unknown option '-z'"},
        ErrorCase{"UnknownLong", {"--bogus", "x"}, "unknown option '--bogus'"}),
    [](const auto& p) { return std::string(p.param.name); });

// The rule belongs to the format table's flag, not to a name: every binary
// format wants a file, every text format may go to standard output.
TEST(Options, BinaryFormatsNeedAnOutputFile) {
    for (const kwelt::OutputFormat& f : kwelt::outputFormats()) {
        const std::string name(f.name);
        ParsedCommandLine toStdout = parse({"-f", name, "x"});
        ParsedCommandLine toFile = parse({"-f", name, "-o", "out", "x"});
        EXPECT_EQ(toFile.action, Action::run) << name << ": " << toFile.error;
        EXPECT_EQ(toFile.options.format, &f);
        if (f.binary) {
            EXPECT_EQ(toStdout.action, Action::usageError) << name;
            EXPECT_EQ(toStdout.error, name + " needs -o FILE");
        } else {
            EXPECT_EQ(toStdout.action, Action::run) << name << ": " << toStdout.error;
        }
    }
    EXPECT_TRUE(kwelt::findOutputFormat("xlsx")->binary);
}

TEST(Options, ParsingTwiceGivesTheSameResult) {
    // getopt keeps its state in globals; each parse starts afresh.
    ParsedCommandLine first = parse({"-r", "a", "b"});
    ParsedCommandLine second = parse({"-r", "a", "b"});
    EXPECT_EQ(first.options.targets, second.options.targets);
    EXPECT_EQ(second.options.targets.size(), 2u);
}

}  // namespace
