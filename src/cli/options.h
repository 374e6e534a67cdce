// kwelt-count's command line: the arguments parsed into one options value, or
// a usage error, without touching any file; main() acts on the outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exclusions.h"
#include "analysis/history.h"
#include "analysis/output_formats.h"

namespace kwelt::cli {

inline constexpr const char* kProgram = "kwelt-count";
// C and C++ as projects name their files. The window keeps its own filter
// entries; this is the command line's default only.
inline constexpr const char* kDefaultMasks =
    "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc";

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutput = 1;      // the output cannot be written
inline constexpr int kExitUsage = 2;       // bad arguments or inputs named by them
inline constexpr int kExitUnreadable = 3;  // every row written, some file not read

// One target in command-line order: a path (a folder or a file) or a list
// file given with --files-from.
struct Target {
    enum Kind { path, listFile } kind;
    std::string text;
    friend bool operator==(const Target&, const Target&) = default;
};

struct Options {
    std::string masks = kDefaultMasks;
    bool recursive = true;
    std::vector<std::string> excludes;  // --exclude, in order
    // The same, ready to match; one for the whole command, so that what it
    // left out over every target is known at the end.
    Exclusions exclusions;
    bool git = false;            // folder targets: tracked files only
    bool followLinks = true;     // --no-follow: no folder entered through a link
    bool nullSeparated = false;  // -0: --files-from lists end paths with NUL
    const OutputFormat* format = findOutputFormat("csv");  // never null
    std::string outputPath;                                // empty or "-": standard output
    unsigned jobs = 0;                                     // 0: one per core
    // Encoding, view, order, rows; output.width is --width's when widthGiven,
    // else main() asks the terminal.
    OutputOptions output;
    bool widthGiven = false;
    std::string comparePath;  // --compare: the saved run (output.report.view is compare)
    bool explain = false;     // --explain: every line of every file instead of a table
    std::vector<Target> targets;
    bool diff = false;    // compare the two folder targets, an old and a new version
    bool renames = true;  // --diff follows renamed and moved files (--no-renames: not)
    // --diff --sort: a column of the diff table (diffColumnByName); counts
    // largest first. output.report.view is summary for --summary.
    std::optional<int> diffSortColumn;
    bool diffSortDescending = false;
    // --history: step counts through the first-parent chain of a revision;
    // targets are folders of the work tree and at most one range.
    bool history = false;
    HistoryPeriod historyBy = HistoryPeriod::month;
    std::optional<std::int64_t> since, until;  // --since, --until
    bool cache = false;                        // --cache
};

struct ParsedCommandLine {
    enum class Action { run, help, version, usageError } action = Action::run;
    Options options;
    std::string error;  // for usageError: what was wrong, without the program name
    // For run: what was taken otherwise than written (a local time the
    // clocks skip), for standard error; the run goes on.
    std::vector<std::string> warnings;
};

// The usage error for a binary format (xlsx) without a file to write to:
// "xlsx needs -o FILE". The parser gives it for no -o or "-o -", main() for an
// output that turns out to be a terminal.
std::string binaryNeedsFile(const OutputFormat& format);

// `args` is the whole command line, the program name first.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// Every long option's name ("mask", "no-recursive", ...), for the checks that
// the manual and the completions know them all.
std::vector<std::string> longOptionNames();

extern const char* const kHelpText;
// "kwelt-count 1.10 (1.1.0.7)"
std::string versionText();

}  // namespace kwelt::cli
