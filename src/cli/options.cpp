#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

namespace kwelt::cli {

const char* const kHelpText =
    "Usage: kwelt-count [OPTIONS] [--] TARGET...\n"
    "Count the total, code, comment, macro (preprocessor) and blank lines of C and C++\n"
    "files, one row per file and a totals row.\n"
    "\n"
    "  TARGET            a folder (expanded into the files its mask list selects)\n"
    "                    or a file (counted as given)\n"
    "  -m, --mask LIST   mask list for folder targets, separated by ';'\n"
    "                    (default \"*.c;*.cpp;*.h\")\n"
    "  -r, --recursive   search subfolders of folder targets too\n"
    "      --files-from F  read file targets, one path per line, from F ('-' for\n"
    "                    standard input)\n"
    "  -f, --format FMT  csv (default), table (aligned, for a terminal), json or\n"
    "                    xlsx (an Excel workbook; only to a file named with -o)\n"
    "  -o, --output F    write to F instead of standard output; an existing file\n"
    "                    is replaced only once the whole output is written\n"
    "  -j, --jobs N      files counted in parallel (default: all cores); the order\n"
    "                    of the rows never changes\n"
    "      --diff OLD NEW  count the added, changed, deleted and unchanged lines\n"
    "                    between two folders (masks and -r as for a count), or\n"
    "                    between two revisions of the git repository around the\n"
    "                    current folder\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Rows follow the targets in command-line order; a folder's subfolders come\n"
    "before its own files, and its own files come mask by mask. A file that cannot\n"
    "be read gets a row of zeros and a message on standard error.\n"
    "\n"
    "Exit status: 0 on success, 1 when the output cannot be written, 2 for a usage\n"
    "error.\n";

std::string binaryNeedsFile(const OutputFormat& format) {
    return std::string(format.name) + " needs -o FILE";
}

std::string versionText() {
    return std::string(kProgram) + " " + KWELT_DISPLAY_VERSION + " (" + KWELT_VERSION + ")";
}

namespace {

bool parseJobs(const char* text, unsigned& jobs) {
    if (text[0] == '\0' || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(text, &end, 10);
    if (*end != '\0' || errno != 0 || n == 0 || n > 1024) return false;
    jobs = static_cast<unsigned>(n);
    return true;
}

ParsedCommandLine usage(std::string message) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::usageError;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    // getopt_long permutes and keeps state in globals: it works on a private
    // copy of the arguments and is reset before every parse.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copy.size());

    enum { kFilesFrom = 256, kVersion, kDiff };
    static const option longOptions[] = {
        {"mask", required_argument, nullptr, 'm'},
        {"recursive", no_argument, nullptr, 'r'},
        {"files-from", required_argument, nullptr, kFilesFrom},
        {"format", required_argument, nullptr, 'f'},
        {"output", required_argument, nullptr, 'o'},
        {"jobs", required_argument, nullptr, 'j'},
        {"diff", no_argument, nullptr, kDiff},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    opterr = 0;
    optind = 0;  // a full re-initialisation in glibc
    // The leading '-' keeps targets and --files-from in command-line order.
    for (;;) {
        int longIndex = 0;
        int c = getopt_long(argc, argv.data(), "-:m:rf:o:j:h", longOptions, &longIndex);
        if (c == -1) break;
        switch (c) {
            case 1: o.targets.push_back({Target::path, optarg}); break;
            case 'm': o.masks = optarg; break;
            case 'r': o.recursive = true; break;
            case kFilesFrom: o.targets.push_back({Target::listFile, optarg}); break;
            case 'f':
                o.format = findOutputFormat(optarg);
                if (o.format == nullptr)
                    return usage(std::string("unknown format '") + optarg + "' (use " +
                                 outputFormatNames() + ")");
                break;
            case 'o': o.outputPath = optarg; break;
            case 'j':
                if (!parseJobs(optarg, o.jobs))
                    return usage(std::string("invalid job count '") + optarg +
                                 "' (a number from 1 to 1024)");
                break;
            case kDiff: o.diff = true; break;
            case 'h': parsed.action = ParsedCommandLine::Action::help; return parsed;
            case kVersion: parsed.action = ParsedCommandLine::Action::version; return parsed;
            case ':':
                return usage(std::string("option '") + argv[optind - 1] + "' needs an argument");
            default: {
                std::string bad = optopt ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(argv[optind - 1]);
                return usage("unknown option '" + bad + "'");
            }
        }
    }
    for (int i = optind; i < argc; ++i) o.targets.push_back({Target::path, argv[i]});
    if (o.diff) {
        const bool twoFolders = o.targets.size() == 2 && o.targets[0].kind == Target::path &&
                                o.targets[1].kind == Target::path;
        if (!twoFolders) return usage("--diff takes two targets, OLD and NEW");
        if (o.format->binary) return usage(std::string(o.format->name) + " is not offered for --diff");
    }
    if (o.targets.empty()) return usage("no target given");
    if (o.format->binary && (o.outputPath.empty() || o.outputPath == "-"))
        return usage(binaryNeedsFile(*o.format));
    return parsed;
}

}  // namespace kwelt::cli
