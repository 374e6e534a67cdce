// kwelt-count's option parser in-process: argument lists in, an options value
// or a usage error out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

using kwelt::cli::ParsedCommandLine;
using kwelt::cli::Target;
using Action = ParsedCommandLine::Action;

// The parser expects the program name first, as in argv, so it is added here and the tests list
// just the arguments.
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kwelt-count");
    return kwelt::cli::parseCommandLine(args);
}

TEST(Options, DefaultsWithOneTarget) {
    ParsedCommandLine p = parse({"src"});
    // An assertion that ends the test, as the options of a failed parse say nothing; the parser's
    // message is printed instead.
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.masks,
              "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc");
    EXPECT_TRUE(p.options.recursive);
    EXPECT_EQ(p.options.format->name, "csv");
    EXPECT_EQ(p.options.outputPath, "");
    // 0 stands for "not given". It cannot be confused with a typed value, as -j 0 is a usage
    // error.
    EXPECT_EQ(p.options.jobs, 0u);
    EXPECT_EQ(p.options.targets, (std::vector<Target>{{Target::path, "src"}}));
}

TEST(Options, TargetsAndListsKeepCommandLineOrder) {
    // Paths and lists go into one sequence, so their order relative to each other is kept. Options
    // may stand between targets, the value of --files-from may follow a blank or an equals sign,
    // and after "--" even "-c" is a path.
    ParsedCommandLine p =
        parse({"a", "--files-from", "l1", "-r", "b", "--files-from=-", "--", "-c"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.targets, (std::vector<Target>{{Target::path, "a"},
                                                      {Target::listFile, "l1"},
                                                      {Target::path, "b"},
                                                      {Target::listFile, "-"},
                                                      {Target::path, "-c"}}));
    EXPECT_TRUE(p.options.recursive);
}

TEST(Options, ValuesInShortAndLongForms) {
    // Covers a value in the next argument, one attached to a short option (-ftable) and one behind
    // an equals sign.
    ParsedCommandLine p = parse({"-m", "*.h", "-ftable", "--output=o.txt", "-j", "3", "x"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.masks, "*.h");
    EXPECT_EQ(p.options.format->name, "table");
    EXPECT_EQ(p.options.outputPath, "o.txt");
    EXPECT_EQ(p.options.jobs, 3u);
    // 1024 is the largest job count accepted; the error cases below refuse 1025.
    EXPECT_EQ(parse({"--format", "json", "--jobs=1024", "x"}).options.format->name, "json");
}

TEST(Options, HelpAndVersionWinOverEverythingAfterThem) {
    EXPECT_EQ(parse({"--help"}).action, Action::help);
    // The unknown format after -h is never reported, because help is settled first.
    EXPECT_EQ(parse({"-h", "-f", "bogus"}).action, Action::help);
    EXPECT_EQ(parse({"--version"}).action, Action::version);
    EXPECT_EQ(kwelt::cli::versionText(),
              std::string("kwelt-count ") + KWELT_DISPLAY_VERSION + " (" + KWELT_VERSION + ")");
}

// What an argument list changes from the defaults, as a short text.
std::string changes(const kwelt::cli::Options& o) {
    // Compares against a default-constructed value, so a new default needs no change here. Jobs,
    // output path and targets are not part of the text. Items come in the order of the checks
    // below, not of the command line, and the expected strings have to follow that order.
    const kwelt::cli::Options defaults;
    std::string out;
    auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    if (o.masks != defaults.masks) add("masks=" + o.masks);
    if (!o.recursive) add("no-recursive");
    for (const std::string& glob : o.excludes) add("exclude=" + glob);
    if (o.git) add("git");
    if (!o.followLinks) add("no-follow");
    if (o.nullSeparated) add("null");
    // Compares addresses: format points to an entry of the format table, so equal pointers mean
    // the same format.
    if (o.format != defaults.format) add("format=" + std::string(o.format->name));
    if (o.output.encoding != defaults.output.encoding)
        add("encoding=" + std::string(kwelt::textEncodingName(o.output.encoding)));
    // Goes by the flag, not by the value, so a width the user typed shows up whatever its number,
    // 0 included.
    if (o.widthGiven) add("width=" + std::to_string(o.output.width));
    const kwelt::ReportOptions& r = o.output.report;
    // Indexed by the numeric value of View, so the names must stay in the order of that enum; a
    // view added there needs its name here too.
    const char* views[] = {"files", "by-folder", "summary", "compare"};
    if (r.view != kwelt::View::files) add(std::string("view=") + views[static_cast<int>(r.view)]);
    // An optional, because depth 0 is a valid request: --by-folder=0 gives "depth=0", while a bare
    // --by-folder gives no depth item.
    if (r.folderDepth) add("depth=" + std::to_string(*r.folderDepth));
    // Shows the column by its report header, converted to UTF-8 to match the literals in this
    // source. "--sort total" thus reads "sort=全行数 descending": counts sort from the largest, path
    // and number ascending.
    if (r.sortColumn)
        add("sort=" + kwelt::systemTextToUtf8(kwelt::columnHeader(*r.sortColumn)) +
            (r.sortDescending ? " descending" : " ascending"));
    // 0 means no cut, and the parser refuses it as a typed value.
    if (r.top != 0) add("top=" + std::to_string(r.top));
    if (!o.comparePath.empty()) add("compare=" + o.comparePath);
    if (o.explain) add("explain");
    return out;
}

// The name becomes part of the GoogleTest test name, so it must be unique within its suite and
// made of letters and digits. The changes field is the exact text that changes() gives for args.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string changes;
};

class OptionValues : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionValues, SetWhatTheyName) {
    ParsedCommandLine p = parse(GetParam().args);
    ASSERT_EQ(p.action, Action::run) << p.error;
#ifdef _WIN32
    // CP932 is the system's own encoding there, so asking for it changes nothing.
    if (GetParam().changes == "encoding=cp932") GTEST_SKIP();
#endif
    // Compares the whole text, so an option that also alters another setting listed there fails as
    // well.
    EXPECT_EQ(changes(p.options), GetParam().changes);
}

// Each case has a target or a list, since a line without one is an error. In "--by-folder x" the x
// stays a target, because the depth is taken only behind an equals sign. Excludes add up in order,
// while of --no-recursive and -r the later one wins. For "--by-folder=1 --sort blank --top 3" the
// expected text runs view, depth, sort, top, as changes() writes them.
INSTANTIATE_TEST_SUITE_P(
    Run, OptionValues,
    ::testing::Values(
        OptionCase{"NoOption", {"x"}, ""},
        OptionCase{"RecursiveIsTheDefaultAndStaysAccepted", {"-r", "--recursive", "x"}, ""},
        OptionCase{"NoRecursive", {"--no-recursive", "x"}, "no-recursive"},
        OptionCase{"LastOfTheTwoWins", {"--no-recursive", "x", "-r"}, ""},
        OptionCase{"ExplicitMask", {"-m", "*.c;*.cpp;*.h", "x"}, "masks=*.c;*.cpp;*.h"},
        OptionCase{"ExcludesInOrder",
                   {"--exclude", "build", "x", "--exclude=*.gen.c"},
                   "exclude=build exclude=*.gen.c"},
        OptionCase{"Git", {"--git", "x"}, "git"},
        OptionCase{"NoFollow", {"--no-follow", "x"}, "no-follow"},
        OptionCase{"NullSeparatedLists", {"-0", "--files-from", "l"}, "null"},
        OptionCase{"NullSeparatedListsLong", {"--files-from=l", "--null"}, "null"},
        OptionCase{
            "EncodingWithByteOrderMark", {"--encoding", "utf-8-bom", "x"}, "encoding=utf-8-bom"},
        OptionCase{"EncodingForExcel", {"--encoding=cp932", "-f", "csv", "x"}, "encoding=cp932"},
        OptionCase{"Width", {"-f", "table", "--width", "100", "x"}, "format=table width=100"},
        OptionCase{"WidthWithoutLimit", {"--width=0", "x"}, "width=0"},
        OptionCase{"Summary", {"--summary", "x"}, "view=summary"},
        OptionCase{"ByFolderEveryLevel", {"--by-folder", "x"}, "view=by-folder"},
        OptionCase{"ByFolderDepth", {"--by-folder=2", "x"}, "view=by-folder depth=2"},
        OptionCase{"ByFolderDepthZero", {"--by-folder=0", "x"}, "view=by-folder depth=0"},
        OptionCase{"SortCountsLargestFirst", {"--sort", "total", "x"}, "sort=全行数 descending"},
        OptionCase{"SortPathsAscending", {"--sort=path", "x"}, "sort=ファイル名 ascending"},
        OptionCase{"SortNoIsTheRunOrder", {"--sort", "no", "x"}, "sort=No. ascending"},
        OptionCase{"Top", {"--top", "10", "x"}, "top=10"},
        OptionCase{"ViewSortedAndCut",
                   {"--by-folder=1", "--sort", "blank", "--top", "3", "x"},
                   "view=by-folder depth=1 sort=空行数 descending top=3"},
        OptionCase{"Compare",
                   {"--compare", "old.json", "-f", "table", "x"},
                   "format=table view=compare compare=old.json"},
        OptionCase{"Explain", {"--explain", "a.c", "b.c"}, "explain"}),
    [](const auto& p) { return std::string(p.param.name); });

// --explain is a mode, not an option with a value: the a.c behind it is an ordinary target, and
// folders and lists are accepted too.
TEST(Options, ExplainTakesEveryTarget) {
    ParsedCommandLine p = parse({"--explain", "a.c", "src", "--files-from", "-"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    EXPECT_EQ(p.options.targets,
              (std::vector<Target>{
                  {Target::path, "a.c"}, {Target::path, "src"}, {Target::listFile, "-"}}));
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

class OptionErrors : public ::testing::TestWithParam<ErrorCase> {};

// The message is compared in full, so a new wording, or a new format, encoding or column in one of
// the lists it quotes, has to be entered in the cases below.
TEST_P(OptionErrors, NameWhatWasWrong) {
    ParsedCommandLine p = parse(GetParam().args);
    EXPECT_EQ(p.action, Action::usageError);
    EXPECT_EQ(p.error, GetParam().error);
}

// Numbers are plain digits: " 5", "+5", "-2" and "2x" are refused, though C's number functions
// would accept some of them or stop early. Ranges are tried just outside their limits, as with 0
// and 1025 jobs or a width of 100001. In "-rz" the valid r is passed over and z is named. "-o - x
// --format=xlsx" is refused although the format comes last, so that rule has to wait until the
// whole line is read.
INSTANTIATE_TEST_SUITE_P(
    Usage, OptionErrors,
    ::testing::Values(
        ErrorCase{"NoTarget", {}, "no target given"},
        ErrorCase{"OnlyOptions", {"-r", "-m", "*.c"}, "no target given"},
        ErrorCase{"UnknownFormat",
                  {"-f", "xml", "x"},
                  "unknown format 'xml' (use csv, table, json, xlsx or markdown)"},
        ErrorCase{"XlsxWithoutOutput", {"-f", "xlsx", "x"}, "xlsx needs -o FILE"},
        ErrorCase{"XlsxToStandardOutput", {"-o", "-", "x", "--format=xlsx"}, "xlsx needs -o FILE"},
        ErrorCase{"JobsZero", {"-j", "0", "x"}, "invalid job count '0' (a number from 1 to 1024)"},
        ErrorCase{"JobsTooMany",
                  {"-j", "1025", "x"},
                  "invalid job count '1025' (a number from 1 to 1024)"},
        ErrorCase{
            "JobsNegative", {"-j", "-2", "x"}, "invalid job count '-2' (a number from 1 to 1024)"},
        ErrorCase{
            "JobsTrailing", {"-j", "2x", "x"}, "invalid job count '2x' (a number from 1 to 1024)"},
        ErrorCase{"JobsEmpty", {"--jobs=", "x"}, "invalid job count '' (a number from 1 to 1024)"},
        ErrorCase{"JobsWithLeadingBlank",
                  {"-j", " 5", "x"},
                  "invalid job count ' 5' (a number from 1 to 1024)"},
        ErrorCase{
            "EmptyOutput", {"-o", "", "x"}, "empty output file name (use - for standard output)"},
        ErrorCase{"EmptyOutputLong",
                  {"--output=", "x"},
                  "empty output file name (use - for standard output)"},
        ErrorCase{"MissingValue", {"x", "-m"}, "option '-m' needs an argument"},
        ErrorCase{"UnknownShort", {"-z", "x"}, "unknown option '-z'"},
        ErrorCase{"UnknownLong", {"--bogus", "x"}, "unknown option '--bogus'"},
        ErrorCase{"UnknownLongWithValue", {"--bogus=1", "x"}, "unknown option '--bogus'"},
        ErrorCase{"UnknownShortInAGroup", {"--git", "-rz", "x"}, "unknown option '-z'"},
        ErrorCase{"FlagGivenAValue", {"--git=yes", "x"}, "option '--git' takes no value"},
        // A long option that has a short form is still named as typed.
        ErrorCase{"FlagWithShortFormGivenAValue",
                  {"--recursive=yes", "x"},
                  "option '--recursive' takes no value"},
        ErrorCase{
            "AbbreviatedFlagGivenAValue", {"--recur=yes", "x"}, "option '--recur' takes no value"},
        ErrorCase{"NullGivenAValue", {"--null=1", "x"}, "option '--null' takes no value"},
        ErrorCase{"UnknownShortBesideNull", {"-0q", "x"}, "unknown option '-q'"},
        ErrorCase{"UnknownEncoding",
                  {"--encoding", "latin1", "x"},
                  "unknown encoding 'latin1' (use utf-8, utf-8-bom or cp932)"},
        ErrorCase{"EncodingInOtherCase",
                  {"--encoding", "UTF-8", "x"},
                  "unknown encoding 'UTF-8' (use utf-8, utf-8-bom or cp932)"},
        ErrorCase{"EncodingForJson",
                  {"-f", "json", "--encoding", "cp932", "x"},
                  "--encoding cp932 is for the csv format; json is always UTF-8"},
        ErrorCase{
            "UnknownColumn",
            {"--sort", "lines", "x"},
            "unknown column 'lines' (use no, path, total, effective, comment, macro or blank)"},
        ErrorCase{"WidthNotANumber",
                  {"--width", "wide", "x"},
                  "invalid width 'wide' (a number of columns up to 100000, 0 for no limit)"},
        ErrorCase{"WidthNegative",
                  {"--width=-80", "x"},
                  "invalid width '-80' (a number of columns up to 100000, 0 for no limit)"},
        ErrorCase{"WidthTooLarge",
                  {"--width", "100001", "x"},
                  "invalid width '100001' (a number of columns up to 100000, 0 for no limit)"},
        ErrorCase{"FolderDepthNotANumber",
                  {"--by-folder=deep", "x"},
                  "invalid folder depth 'deep' (a number from 0 to 10000)"},
        ErrorCase{"FolderDepthEmpty",
                  {"--by-folder=", "x"},
                  "invalid folder depth '' (a number from 0 to 10000)"},
        ErrorCase{"TopZero", {"--top", "0", "x"}, "invalid row count '0' (a number of 1 or more)"},
        ErrorCase{
            "TopWithSign", {"--top", "+5", "x"}, "invalid row count '+5' (a number of 1 or more)"},
        ErrorCase{"EmptyExclude", {"--exclude=", "x"}, "empty --exclude pattern"},
        ErrorCase{"EmptyCompare", {"--compare", "", "x"}, "empty --compare file name"},
        ErrorCase{"SummaryAndByFolder",
                  {"--summary", "--by-folder", "x"},
                  "--summary and --by-folder exclude each other"},
        ErrorCase{"ByFolderAndCompare",
                  {"--by-folder=1", "--compare", "o.json", "x"},
                  "--by-folder and --compare exclude each other"},
        ErrorCase{"ExplainWithFormat",
                  {"--explain", "-f", "json", "x"},
                  "--explain writes every line as text; it takes no --format"},
        ErrorCase{"ExplainWithAView",
                  {"--summary", "--explain", "x"},
                  "--explain writes every line as text; it takes no --summary"},
        ErrorCase{"ExplainWithTop",
                  {"--explain", "--top", "3", "x"},
                  "--explain writes every line as text; it takes no --top"}),
    [](const auto& p) { return std::string(p.param.name); });

// The rule belongs to the format table's flag, not to a name: every binary
// format wants a file, every text format may go to standard output.
TEST(Options, BinaryFormatsNeedAnOutputFile) {
    // Runs over the format table itself, so a format added there is tested without a change here.
    for (const kwelt::OutputFormat& f : kwelt::outputFormats()) {
        const std::string name(f.name);
        ParsedCommandLine toStdout = parse({"-f", name, "x"});
        // Parsing alone opens no file, so "out" is never created.
        ParsedCommandLine toFile = parse({"-f", name, "-o", "out", "x"});
        EXPECT_EQ(toFile.action, Action::run) << name << ": " << toFile.error;
        // Address equality again: the parser has to hand out the table's own entry, not a copy.
        EXPECT_EQ(toFile.options.format, &f);
        if (f.binary) {
            EXPECT_EQ(toStdout.action, Action::usageError) << name;
            EXPECT_EQ(toStdout.error, name + " needs -o FILE");
        } else {
            EXPECT_EQ(toStdout.action, Action::run) << name << ": " << toStdout.error;
        }
    }
    // Makes sure that the binary branch above ran at least once; with no binary format in the
    // table the loop would pass without testing it.
    EXPECT_TRUE(kwelt::findOutputFormat("xlsx")->binary);
}

TEST(Options, ParsingTwiceGivesTheSameResult) {
    // getopt keeps its state in globals; each parse starts afresh.
    ParsedCommandLine first = parse({"-r", "a", "b"});
    // If the scan position of the first parse were kept, this one would start at the end of the
    // list and find no targets.
    ParsedCommandLine second = parse({"-r", "a", "b"});
    EXPECT_EQ(first.options.targets, second.options.targets);
    // Two empty lists would be equal as well, so the number of targets is checked too.
    EXPECT_EQ(second.options.targets.size(), 2u);
}

// The manual, the completions and --help know every long option.
TEST(Options, EveryLongOptionIsDocumentedAndCompleted) {
    const std::string sources = KWELT_SOURCE_DIR;
    const struct {
        std::string path;
        bool roff;  // writes a hyphen as "\-"
    } documents[] = {
        {sources + "/docs/kwelt-count.1", true},
        {sources + "/src/cli/completion/kwelt-count.bash", false},
        {sources + "/src/cli/completion/_kwelt-count", false},
    };
    // Reads the files from the source tree, not from an installed copy.
    for (const auto& d : documents) {
        std::ifstream in(d.path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        // A file that cannot be opened reads as empty text. Stopping here names the path once
        // instead of failing for each option.
        ASSERT_FALSE(text.empty()) << d.path;
        for (const std::string& name : kwelt::cli::longOptionNames()) {
            std::string spelled;
            // Spells the name as the document does: --files-from is searched as \-\-files\-from in
            // the manual and unchanged in the completions.
            for (char c : "--" + name)
                spelled += c == '-' && d.roff ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(text.find(spelled), std::string::npos) << name << " in " << d.path;
        }
    }
    // The help text is a constant in the program with plain hyphens, so it needs no respelling and
    // is searched directly.
    for (const std::string& name : kwelt::cli::longOptionNames())
        EXPECT_NE(std::string(kwelt::cli::kHelpText).find("--" + name), std::string::npos) << name;
}

}  // namespace
