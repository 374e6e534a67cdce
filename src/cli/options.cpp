/*
 * Turns the argument list into a ParsedCommandLine: an action, the options, and either warnings or
 * one error text. parseCommandLine first lets getopt_long walk the arguments, storing values and
 * noting in a Given which options were typed. Checks that depend on several options wait until the
 * walk is over, because their order on the line is free; they settle ranges, sort columns and the
 * format before testing for conflicts. The first mistake found ends the parse through usage(), and
 * nothing is printed here.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "analysis/diff_table.h"

namespace kwelt::cli {

// Adjacent literals join into one string, so each line carries its own line feed. The defaults
// named here, such as the mask list, are plain text: changing one elsewhere does not change it
// here.
const char* const kHelpText =
    "Usage: kwelt-count [OPTIONS] [--] TARGET...\n"
    "Count the total, code, comment, macro (preprocessor) and blank lines of C and C++\n"
    "files, one row per file and a totals row.\n"
    "\n"
    "Choosing files:\n"
    "  TARGET              a folder (searched with its subfolders for the files its\n"
    "                      mask list selects) or a file (counted as given)\n"
    "  -m, --mask LIST     mask list for folder targets, separated by ';' (default\n"
    "                      \"*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;\n"
    "                      *.inl;*.ipp;*.tcc\")\n"
    "      --no-recursive  search each folder target alone, not its subfolders\n"
    "  -r, --recursive     search subfolders too (the default)\n"
    "      --exclude GLOB  leave out files and folders whose name, or whose path\n"
    "                      relative to the folder target, matches GLOB; an excluded\n"
    "                      folder is not entered (repeatable; ./GLOB at the top\n"
    "                      only, **/GLOB at any depth)\n"
    "      --git           only the files that git tracks, in each folder target's\n"
    "                      repository (the mask list still applies)\n"
    "      --no-follow     never enter a folder through a symbolic link (a folder\n"
    "                      target is entered even if it is one)\n"
    "      --files-from F  read file targets, one path per line, from F ('-' for\n"
    "                      standard input)\n"
    "  -0, --null          --files-from lists end each path with a NUL byte, not a\n"
    "                      line feed (find -print0, git ls-files -z)\n"
    "\n"
    "Output:\n"
    "  -f, --format FMT    csv (default), table (aligned, for a terminal), json,\n"
    "                      xlsx (an Excel workbook; only to a file named with -o)\n"
    "                      or markdown (tables for CI summaries and reviews)\n"
    "  -o, --output F      write to F instead of standard output; an existing file\n"
    "                      is replaced only once the whole output is written;\n"
    "                      without -f, a name ending .xlsx, .json, .md or .txt is\n"
    "                      written in that format (xlsx, json, markdown, table)\n"
    "      --encoding ENC  the CSV's text: utf-8 (default), utf-8-bom or cp932\n"
    "                      (both read right by Excel on Japanese Windows)\n"
    "      --width N       table lines of at most N columns, paths shortened in\n"
    "                      the middle (default: the terminal's width; 0: no limit)\n"
    "      --summary       the totals alone, with the number of files\n"
    "      --by-folder[=DEPTH]\n"
    "                      one row per folder, for its files and subfolders, DEPTH\n"
    "                      levels below the top folder (default: every level)\n"
    "      --sort COLUMN   rows ordered by no, path, total, effective, comment,\n"
    "                      macro or blank (counts largest first)\n"
    "      --top N         the first N rows only (the totals stay the whole run's)\n"
    "      --compare OLD   the files added, removed and changed since OLD, a run\n"
    "                      saved with -f json\n"
    "      --explain       every line of every file with the class it is counted\n"
    "                      in, instead of the table\n"
    "  -j, --jobs N        files counted in parallel (default: all cores); the order\n"
    "                      of the rows never changes\n"
    "      --diff OLD NEW  count the added, changed, deleted and unchanged lines\n"
    "                      between two folders (chosen as for a count), or between\n"
    "                      two revisions of the git repository around the current\n"
    "                      folder (also A..B), or a revision and a folder of its\n"
    "                      work tree (REV .); A B FOLDER or A..B FOLDER limits two\n"
    "                      revisions to a folder of the work tree (its files as\n"
    "                      paths below it); submodules are left out and named;\n"
    "                      renamed and moved files are followed as git does.\n"
    "                      The output opens with a summary (the two\n"
    "                      versions, files per status, lines by class); then the\n"
    "                      files, or with --by-folder[=DEPTH] the folders, or with\n"
    "                      --summary nothing more; --sort takes no, path, status,\n"
    "                      added, changed, deleted, same, or e.g. added-effective.\n"
    "                      -f xlsx writes the sheets 集計, フォルダ別 and ファイル別\n"
    "      --no-renames    --diff and --history pair files by their path alone\n"
    "      --by-class      --diff -f table: each group of lines split by class\n"
    "                      (otherwise its 全行数 alone, to fit a terminal)\n"
    "      --history [RANGE]\n"
    "                      one row per period of the first-parent chain of RANGE\n"
    "                      (a revision, default HEAD, or A..B) in the git repository\n"
    "                      around the current folder or the folder targets: the\n"
    "                      files and counts at its last commit, and the lines added,\n"
    "                      changed and deleted since the row before, as --diff\n"
    "                      counts them; folder targets limit it to those folders\n"
    "      --by PERIOD     --history's periods: commit, day, week, month (default)\n"
    "                      or tag (each tagged commit), by committer date, local time\n"
    "      --since DATE    --history from DATE (YYYY-MM-DD[ HH:MM[:SS]]); --diff:\n"
    "                      the old side is the last commit before DATE on the\n"
    "                      first-parent chain of HEAD (or of a revision target)\n"
    "      --until DATE    --history up to DATE, that day included; --diff: the\n"
    "                      new side is the last commit up to DATE (default: the\n"
    "                      chain's tip), so --diff --since 2025-10-01 --until\n"
    "                      2025-10-31 is what October's commits changed\n"
    "      --cache         --history keeps its counts in $XDG_CACHE_HOME/kwelt, so a\n"
    "                      second run reads only new commits\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Rows follow the targets in command-line order; a folder's subfolders come\n"
    "before its own files, and its own files come mask by mask. A file that cannot\n"
    "be read gets a row of zeros and a message on standard error. Within one folder\n"
    "target a folder is entered at most 4 times; further links to it are named on\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 on success (a count that found no file says so on standard\n"
    "error and is a success); 1 when the output cannot be written or memory runs\n"
    "out; 2 for a usage error (a bad option or value, an unreadable list or saved\n"
    "run, a --git target outside a repository); 3 when every row was written but\n"
    "some file could not be read (missing, permission denied, read error, dangling\n"
    "link).\n";

// Shared by two checks: the parser refuses a binary format without a file name, and main refuses
// one when the opened output turns out to be a terminal.
std::string binaryNeedsFile(const OutputFormat& format) {
    return std::string(format.name) + " needs -o FILE";
}

std::string versionText() {
    return std::string(kProgram) + " " + KWELT_DISPLAY_VERSION + " (" + KWELT_VERSION + ")";
}

namespace {

// Codes for options without a short letter. They start at 256, above any character value, so they
// cannot collide with a letter in the switch, and the error branch can tell them from short
// options by size.
enum LongOnly {
    kFilesFrom = 256,
    kVersion,
    kNoRecursive,
    kExclude,
    kGit,
    kEncoding,
    kWidth,
    kSummary,
    kByFolder,
    kSort,
    kTop,
    kCompare,
    kExplain,
    kDiff,
    kNoFollow,
    kNoRenames,
    kHistory,
    kBy,
    kSince,
    kUntil,
    kCache,
    kByClass,
};

// With a null flag field getopt_long returns the last field, which the switch in parseCommandLine
// handles; a new entry needs a case there. The row of zeros ends the table and must stay last.
const option kLongOptions[] = {
    {"mask", required_argument, nullptr, 'm'},
    {"recursive", no_argument, nullptr, 'r'},
    {"no-recursive", no_argument, nullptr, kNoRecursive},
    {"exclude", required_argument, nullptr, kExclude},
    {"git", no_argument, nullptr, kGit},
    {"no-follow", no_argument, nullptr, kNoFollow},
    {"no-renames", no_argument, nullptr, kNoRenames},
    {"by-class", no_argument, nullptr, kByClass},
    {"history", no_argument, nullptr, kHistory},
    {"by", required_argument, nullptr, kBy},
    {"since", required_argument, nullptr, kSince},
    {"until", required_argument, nullptr, kUntil},
    {"cache", no_argument, nullptr, kCache},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"format", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"encoding", required_argument, nullptr, kEncoding},
    {"width", required_argument, nullptr, kWidth},
    {"summary", no_argument, nullptr, kSummary},
    {"by-folder", optional_argument, nullptr, kByFolder},
    {"sort", required_argument, nullptr, kSort},
    {"top", required_argument, nullptr, kTop},
    {"compare", required_argument, nullptr, kCompare},
    {"explain", no_argument, nullptr, kExplain},
    {"diff", no_argument, nullptr, kDiff},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// A plain decimal number from `low` to `high`: no sign, no blanks, no suffix.
std::optional<unsigned long long> parseNumber(const char* text, unsigned long long low,
                                              unsigned long long high) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // the first character must already be a digit. This also turns away an empty string.
    if (text[0] < '0' || text[0] > '9') return std::nullopt;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not reset it on success, so an older error would
    // otherwise make a good number look bad.
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    // `end` stops at the first character that is no digit: "12k" leaves it on 'k' and is refused,
    // while "12" leaves it on the closing NUL. Both limits are themselves allowed.
    if (*end != '\0' || errno != 0 || n < low || n > high) return std::nullopt;
    return n;
}

// Pairs a name typed after --sort with the column of the plain count table; --diff looks its names
// up elsewhere.
struct SortName {
    const char* name;
    Column column;
};
constexpr SortName kSortNames[] = {
    {"no", Column::no},           {"path", Column::fileName},
    {"total", Column::total},     {"effective", Column::effective},
    {"comment", Column::comment}, {"macro", Column::macro},
    {"blank", Column::blank},
};

// Starts from a fresh result, so options and warnings gathered before the mistake are dropped and
// the caller sees only the error.
ParsedCommandLine usage(std::string message) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::usageError;
    parsed.error = std::move(message);
    return parsed;
}

// Which options were given, for the ones that exclude each other.
struct Given {
    // Options cannot answer this, since a default and the same value typed look alike there: "-f
    // csv" and no -f at all may leave the same format, yet only the first keeps the output's name
    // from choosing another.
    bool format = false, encoding = false, summary = false, byFolder = false, sort = false,
         top = false, compare = false, by = false, since = false, until = false;
    bool listTargets = false;
};

// Options that cannot go together, named as the user wrote them; empty if
// the combination is fine.
std::string conflict(const Options& o, const Given& given) {
    // The three views write the same field, report.view, where the last one would silently win.
    // The loop keeps the first name that is on and stops at a second: --compare with --summary
    // gives "--summary and --compare exclude each other", in table order whatever the order typed.
    const std::pair<bool, const char*> views[] = {{given.summary, "--summary"},
                                                  {given.byFolder, "--by-folder"},
                                                  {given.compare, "--compare"}};
    const char* view = nullptr;
    for (const auto& [on, name] : views) {
        if (!on) continue;
        if (view != nullptr) return std::string(view) + " and " + name + " exclude each other";
        view = name;
    }
    if (o.explain) {
        // `view` may be null here, but then its flag is false as well, so the null name is never
        // added to the text.
        const std::pair<bool, const char*> others[] = {{given.format, "--format"},
                                                       {given.encoding, "--encoding"},
                                                       {view != nullptr, view},
                                                       {given.sort, "--sort"},
                                                       {given.top, "--top"}};
        for (const auto& [on, name] : others)
            if (on) return std::string("--explain writes every line as text; it takes no ") + name;
    }
    // Typing the option is what counts, not its value: even --encoding utf-8 is refused with json.
    // The format must be final by now, including one chosen from the output's name.
    if (given.encoding && o.format->name != "csv")
        return "--encoding " + std::string(textEncodingName(o.output.encoding)) +
               " is for the csv format; " + std::string(o.format->name) + " is always UTF-8";
    return {};
}

// What --diff does not take: its rows are files or folders of two versions,
// so a saved run, one file's lines and a cut-off list have no meaning there.
std::string diffConflict(const Options& o, const Given& given) {
    // Each of the two goes with --diff alone; only the pair is refused.
    if (given.byFolder && given.sort) return "--diff --by-folder takes no --sort";
    const std::pair<bool, const char*> refused[] = {
        {given.compare, "--compare"}, {o.explain, "--explain"}, {given.top, "--top"}};
    for (const auto& [on, name] : refused)
        if (on) return std::string("--diff takes no ") + name;
    return {};
}

// What --history does not take, and its own options without it.
std::string historyConflict(const Options& o, const Given& given) {
    // Two separate rule sets: without --history its own options are strays, and with it many
    // others are refused. This branch returns on its own, so the list further down applies to
    // --history alone.
    if (!o.history) {
        const std::pair<bool, const char*> own[] = {{given.by, "--by"}, {o.cache, "--cache"}};
        for (const auto& [on, name] : own)
            if (on) return std::string(name) + " is for --history";
        if (!o.diff && (given.since || given.until))
            return std::string(given.since ? "--since" : "--until") +
                   " is for --history and --diff";
        // The test above has returned for dates without --diff, so a lone --until reaching this
        // point belongs to --diff and the message can name it.
        if (given.until && !given.since)
            return "--diff --until needs --since: the old side is the last commit before it";
        // Equal moments pass; only a start strictly after the end is refused. Both values must be
        // present, since either may be left out for an open side.
        if (o.since && o.until && *o.since > *o.until) return "--since is later than --until";
        return {};
    }
    // Refusing --sort and --diff here matters for the order in parseCommandLine: this check runs
    // before targets are rewritten or a sort name is looked up. When several are given, the first
    // in this list is named.
    const std::pair<bool, const char*> refused[] = {{o.diff, "--diff"},
                                                    {given.byFolder, "--by-folder"},
                                                    {given.compare, "--compare"},
                                                    {o.explain, "--explain"},
                                                    {given.top, "--top"},
                                                    {given.summary, "--summary"},
                                                    {given.sort, "--sort"},
                                                    {o.git, "--git"},
                                                    {given.listTargets, "--files-from"}};
    for (const auto& [on, name] : refused)
        if (on) return std::string("--history takes no ") + name;
    if (o.since && o.until && *o.since > *o.until) return "--since is later than --until";
    return {};
}

}  // namespace

// Built from the same table that getopt_long reads, so the names cannot drift from what is
// accepted. The closing entry has a null name and must be skipped, as a string cannot be made from
// it.
std::vector<std::string> longOptionNames() {
    std::vector<std::string> names;
    for (const option& o : kLongOptions)
        if (o.name != nullptr) names.push_back(o.name);
    return names;
}

// Works in two passes: the loop stores each value as it comes, then the code after it resolves
// what needs the whole line. Because getopt's state is global, two threads must not parse at the
// same time.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    // getopt_long permutes and keeps state in globals: it works on a private
    // copy of the arguments and is reset before every parse.
    std::vector<std::string> copy = args;
    // The pointers lead into the strings of `copy`, which must not be resized or altered until
    // parsing ends. What is kept from optarg is copied into strings or converted.
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    // getopt expects the list to end with a null pointer as main's argv does; it is not counted in
    // argc.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copy.size());

    ParsedCommandLine parsed;
    // These are references into `parsed`, so whatever the loop sets is already in the object
    // returned at the end.
    Options& o = parsed.options;
    ReportOptions& report = o.output.report;
    Given given;
    std::string sortName;
    // Silences getopt's own messages; the texts are made in the ':' and default cases and travel
    // back through usage().
    opterr = 0;
    optind = 0;  // a full re-initialisation in glibc
    // The leading '-' keeps targets and --files-from in command-line order.
    for (;;) {
        int longIndex = 0;
        // The ':' after the leading '-' makes a missing argument come back as ':' instead of '?',
        // which keeps it apart from an unknown option. A letter followed by ':' takes a value; r,
        // h and 0 take none.
        int c = getopt_long(argc, argv.data(), "-:m:rf:o:j:h0", kLongOptions, &longIndex);
        if (c == -1) break;
        switch (c) {
            // Code 1 is how getopt hands over an argument that is no option when the option string
            // begins with '-'; the argument itself is in optarg.
            case 1: o.targets.push_back({Target::path, optarg}); break;
            case 'm': o.masks = optarg; break;
            // This and --no-recursive set the same flag, so the later one on the line wins.
            case 'r': o.recursive = true; break;
            case kNoRecursive: o.recursive = false; break;
            case kExclude:
                if (optarg[0] == '\0') return usage("empty --exclude pattern");
                o.excludes.push_back(optarg);
                break;
            case kGit: o.git = true; break;
            case kNoFollow: o.followLinks = false; break;
            case kNoRenames: o.renames = false; break;
            case kByClass: o.output.byClass = true; break;
            case '0': o.nullSeparated = true; break;
            case kFilesFrom:
                // List files share one vector with path targets and differ by kind alone, which is
                // what keeps their place in the row order.
                o.targets.push_back({Target::listFile, optarg});
                given.listTargets = true;
                break;
            case kHistory: o.history = true; break;
            case kBy: {
                const std::optional<HistoryPeriod> by = historyPeriodByName(optarg);
                if (!by)
                    return usage(std::string("unknown period '") + optarg +
                                 "' (use commit, day, week, month or tag)");
                o.historyBy = *by;
                given.by = true;
                break;
            }
            case kSince:
            case kUntil: {
                bool skipped = false;
                // One case serves both dates; the second argument tells the parser that an --until
                // date is the end of the span, whose day the help text counts in.
                const std::optional<std::int64_t> date =
                    parseHistoryDate(optarg, c == kUntil, &skipped);
                if (!date)
                    return usage(std::string("invalid date '") + optarg +
                                 "' (use YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS)");
                // A time that the clocks skip is still usable, so it gives a warning and the parse
                // goes on; the caller prints warnings once the whole line has proved valid.
                if (skipped)
                    parsed.warnings.push_back(std::string(c == kSince ? "--since" : "--until") +
                                              " '" + optarg +
                                              "' is no local time (the clocks skip it); taken as " +
                                              historyIsoDate(*date) + ", as git takes it");
                (c == kSince ? o.since : o.until) = *date;
                (c == kSince ? given.since : given.until) = true;
                break;
            }
            case kCache: o.cache = true; break;
            case 'f':
                o.format = findOutputFormat(optarg);
                // Leaving at once on an unknown name also keeps a null pointer out of o.format,
                // which later checks follow without testing.
                if (o.format == nullptr)
                    return usage(std::string("unknown format '") + optarg + "' (use " +
                                 outputFormatNames() + ")");
                // Remembered so that the output's name does not override an explicit choice: -f
                // csv -o out.json writes CSV.
                given.format = true;
                break;
            case 'o':
                // An empty name is a mistake (an unset variable), not a wish
                // for standard output: "-" says that.
                if (optarg[0] == '\0')
                    return usage("empty output file name (use - for standard output)");
                o.outputPath = optarg;
                break;
            case kEncoding: {
                const std::optional<TextEncoding> e = parseTextEncoding(optarg);
                if (!e)
                    return usage(std::string("unknown encoding '") + optarg +
                                 "' (use utf-8, utf-8-bom or cp932)");
                o.output.encoding = *e;
                given.encoding = true;
                break;
            }
            case kWidth: {
                const std::optional<unsigned long long> n = parseNumber(optarg, 0, 100000);
                if (!n)
                    return usage(std::string("invalid width '") + optarg +
                                 "' (a number of columns up to 100000, 0 for no limit)");
                o.output.width = *n;
                // Without this flag main would replace the width by the terminal's when writing to
                // standard output, and a typed 0, meaning no limit, would be lost.
                o.widthGiven = true;
                break;
            }
            case kSummary:
                report.view = View::summary;
                given.summary = true;
                break;
            case kByFolder:
                report.view = View::byFolder;
                given.byFolder = true;
                // A repeated option starts afresh: --by-folder=2 followed by a bare --by-folder
                // means every level again. An unset depth is different from 0, which is a depth of
                // its own.
                report.folderDepth.reset();
                // An optional value is taken only when joined with '='. In "--by-folder 2" optarg
                // is null, and the 2 arrives later as a target.
                if (optarg != nullptr) {
                    const std::optional<unsigned long long> n = parseNumber(optarg, 0, 10000);
                    if (!n)
                        return usage(std::string("invalid folder depth '") + optarg +
                                     "' (a number from 0 to 10000)");
                    // The limit of 10000 checked above makes this narrowing harmless.
                    report.folderDepth = static_cast<int>(*n);
                }
                break;
            case kSort:
                // Resolved once the whole line is read: --diff has columns of its own.
                sortName = optarg;
                given.sort = true;
                break;
            case kTop: {
                // Zero is refused, so a --top that was given always asks for at least one row; the
                // upper limit is 2 to the power 40.
                const std::optional<unsigned long long> n = parseNumber(optarg, 1, 1ULL << 40);
                if (!n)
                    return usage(std::string("invalid row count '") + optarg +
                                 "' (a number of 1 or more)");
                report.top = *n;
                given.top = true;
                break;
            }
            case kCompare:
                if (optarg[0] == '\0') return usage("empty --compare file name");
                o.comparePath = optarg;
                report.view = View::compare;
                given.compare = true;
                break;
            case kExplain: o.explain = true; break;
            case 'j': {
                const std::optional<unsigned long long> n = parseNumber(optarg, 1, 1024);
                if (!n)
                    return usage(std::string("invalid job count '") + optarg +
                                 "' (a number from 1 to 1024)");
                // At most 1024, so the value fits an unsigned int.
                o.jobs = static_cast<unsigned>(*n);
                break;
            }
            case kDiff: o.diff = true; break;
            // Returns at once, so nothing after it on the line is looked at and no conflict is
            // checked. A mistake before it has already ended the parse and wins.
            case 'h': parsed.action = ParsedCommandLine::Action::help; return parsed;
            case kVersion: parsed.action = ParsedCommandLine::Action::version; return parsed;
            case ':': {
                // A BSD-derived getopt (mingw's) also lands here for a value
                // given to an option that takes none ("--git=yes").
                const std::string arg = argv[optind - 1];
                // getopt has stepped past the option, so optind - 1 is the argument at fault. For
                // "--git=yes" the part before '=' is quoted, giving "option '--git' takes no
                // value".
                if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos)
                    return usage("option '" + arg.substr(0, arg.find('=')) + "' takes no value");
                return usage("option '" + arg + "' needs an argument");
            }
            default: {
                // An unknown long option leaves optopt 0; a known one given a
                // value it does not take leaves its own code there. Either way
                // getopt has stepped past the argument.
                const bool shortOption = optopt > 0 && optopt < 256 &&
                                         std::string_view("mrfojh0").find(
                                             static_cast<char>(optopt)) == std::string_view::npos;
                // For "-x" optopt holds 'x', which is not among the known letters. For
                // "--help=yes" it holds 'h', which is, so that case falls through to the long
                // option texts. A new short option must therefore be added to that list of letters
                // too.
                if (shortOption)
                    return usage(std::string("unknown option '-") + static_cast<char>(optopt) +
                                 "'");
                const std::string arg = argv[optind - 1];
                const std::string name = arg.substr(0, arg.find('='));
                // For "--summary=1" optopt is kSummary, so the option is known and the value is
                // what is wrong; for "--sumary" it is 0 and the name itself is unknown.
                if (optopt != 0) return usage("option '" + name + "' takes no value");
                return usage("unknown option '" + name + "'");
            }
        }
    }
    // The loop stops at "--", and whatever follows is a target even if it begins with a dash, such
    // as a folder named -old.
    for (int i = optind; i < argc; ++i) o.targets.push_back({Target::path, argv[i]});
    // Comes before the --diff block, so --history with --diff is refused before any target is read
    // as a range.
    if (std::string clash = historyConflict(o, given); !clash.empty()) return usage(clash);
    if (o.output.byClass && !o.diff) return usage("--by-class is for --diff");
    if (o.diff) {
        // One target A..B is the range of git's own notation: two revisions, an
        // empty side meaning HEAD.
        const bool dated = given.since || given.until;
        // With dates a single target says where to look or whose chain to follow, so it is not
        // split. A list file is not split either.
        if (!dated && o.targets.size() == 1 && o.targets[0].kind == Target::path) {
            // A copy, because o.targets is replaced below while its parts are still in use.
            const std::string range = o.targets[0].text;
            const std::size_t dots = range.find("..");
            // Three dots are not taken as a range: the target stays whole and, being only one,
            // fails the check for two sides further down.
            if (dots != std::string::npos && range.find("...") == std::string::npos) {
                // For "v1..v2" `dots` is 2, so the sides are characters 0 to 1 and everything from
                // 4 on: "v1" and "v2". For "v1.." the second side is empty and becomes HEAD.
                const std::string from = range.substr(0, dots), to = range.substr(dots + 2);
                o.targets = {{Target::path, from.empty() ? "HEAD" : from},
                             {Target::path, to.empty() ? "HEAD" : to}};
            }
        }
        // A third target is a folder that limits two revisions (A B FOLDER,
        // or A..B FOLDER, which kwelt-count tells from OLD NEW by the disk).
        const bool sides = (o.targets.size() == 2 || o.targets.size() == 3) &&
                           std::all_of(o.targets.begin(), o.targets.end(),
                                       [](const Target& t) { return t.kind == Target::path; });
        // With dates the sides are found on the first-parent chain: the
        // targets only say where (a folder) and whose chain (a revision).
        const bool fewPaths = o.targets.size() <= 2 &&
                              std::all_of(o.targets.begin(), o.targets.end(),
                                          [](const Target& t) { return t.kind == Target::path; });
        // No target at all passes, since all_of holds for an empty list; the current folder and
        // HEAD are then meant. Three targets or a --files-from list are refused.
        if (dated && !fewPaths)
            return usage(
                "--diff --since takes at most a folder of the repository and a revision whose "
                "first-parent chain is searched (default: the current folder, HEAD)");
        if (!dated && !sides)
            return usage(
                "--diff takes two targets, OLD and NEW (or a range A..B), and for two "
                "revisions a folder to limit them to");
        if (std::string clash = diffConflict(o, given); !clash.empty()) return usage(clash);
        if (given.sort) {
            // The names differ from those of a plain count, which is why the loop only stored the
            // text; an unknown name gives an empty optional.
            o.diffSortColumn = diffColumnByName(sortName);
            if (!o.diffSortColumn)
                return usage("unknown column '" + sortName +
                             "' for --diff (use no, path, status, added, changed, deleted or "
                             "same, alone or followed by -effective, -comment, -macro, -blank)");
            // Counts run from largest to smallest, while names and numbers of rows run upwards.
            o.diffSortDescending = isDiffCountColumn(*o.diffSortColumn);
        }
    } else if (given.sort) {
        // Not reached with --history, whose conflict check has already refused --sort.
        const SortName* found = nullptr;
        for (const SortName& s : kSortNames)
            if (s.name == sortName) found = &s;
        if (found == nullptr)
            return usage("unknown column '" + sortName +
                         "' (use no, path, total, effective, comment, macro or blank)");
        report.sortColumn = found->column;
        report.sortDescending = isCountColumn(found->column);
    }
    // --history alone, and --diff by dates, look in the current folder's repository.
    if (o.targets.empty() && !o.history && !(o.diff && o.since)) return usage("no target given");
    // Without -f the output's name says the format: a workbook named
    // .xlsx never holds CSV text.
    if (!given.format && !o.outputPath.empty() && o.outputPath != "-")
        if (const OutputFormat* named = formatNamedBy(o.outputPath)) o.format = named;
    // Tested after the output's name had its say: -o book.xlsx without -f passes, having a file,
    // while -f xlsx alone or with "-o -" is refused.
    if (o.format->binary && (o.outputPath.empty() || o.outputPath == "-"))
        return usage(binaryNeedsFile(*o.format));
    // Last of the conflict checks because it reads the final format: --encoding cp932 -o a.json is
    // refused once the name has selected json.
    if (std::string clash = conflict(o, given); !clash.empty()) return usage(clash);
    // Built once from the patterns of the whole line. The caller later asks this same object which
    // patterns matched nothing.
    o.exclusions = Exclusions(o.excludes);
    return parsed;
}

}  // namespace kwelt::cli
