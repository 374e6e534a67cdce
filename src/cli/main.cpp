// kwelt-count: the line counter on the command line. It builds the path list
// the way the window does (targets in order, folders expanded by the same
// rules, duplicates kept), counts it with the same run and writes the same
// CSV bytes as the window's export.
#include <getopt.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/run.h"
#include "cli/output_formats.h"
#include "platform/output_file.h"

namespace {

constexpr const char* kProgram = "kwelt-count";
constexpr const char* kDefaultMasks = "*.c;*.cpp;*.h";

constexpr int kExitOk = 0;
constexpr int kExitOutput = 1;
constexpr int kExitUsage = 2;

const char* kHelp =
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
    "  -f, --format FMT  csv (default), table (aligned, for a terminal) or json\n"
    "  -o, --output F    write to F instead of standard output; an existing file\n"
    "                    is replaced only once the whole output is written\n"
    "  -j, --jobs N      files counted in parallel (default: all cores); the order\n"
    "                    of the rows never changes\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Rows follow the targets in command-line order; a folder's subfolders come\n"
    "before its own files, and its own files come mask by mask. A file that cannot\n"
    "be read gets a row of zeros and a message on standard error.\n"
    "\n"
    "Exit status: 0 on success, 1 when the output cannot be written, 2 for a usage\n"
    "error.\n";

struct Target {
    enum Kind { path, listFile } kind;
    std::string text;
};

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n"
              << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
}

// One path per line; a trailing CR (a list saved on Windows) and empty lines
// are dropped.
bool readList(const std::string& name, std::vector<std::string>& paths, std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        if (kwelt::platform::isFolder(name.c_str())) {
            error = "cannot read list '" + name + "': is a folder";
            return false;
        }
        file.open(name, std::ios::binary);
        if (!file) {
            error = "cannot read list '" + name + "': " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
    }
    if (in->bad()) {
        error = "cannot read list '" + name + "'";
        return false;
    }
    return true;
}

// Shows "counted i of n files" on a terminal, at most ten times a second and
// only once a run has taken long enough for it to matter.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled), start_(Clock::now()) {}

    void update(std::size_t i, std::size_t n) {
        if (!due()) return;
        char text[96];
        std::snprintf(text, sizeof text, "%zu/%zu files (%zu%%)", i, n, n ? i * 100 / n : 0);
        show(text);
    }
    void message(const std::string& text) {
        if (due()) show(text);
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    // At most ten lines a second, and none in the first 300 ms.
    bool due() {
        if (!enabled_) return false;
        auto now = Clock::now();
        if (now - start_ < std::chrono::milliseconds(300)) return false;
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return false;
        last_ = now;
        return true;
    }
    void show(const std::string& text) {
        shown_ = true;
        std::fprintf(stderr, "\r\033[K%s: %s", kProgram, text.c_str());
        std::fflush(stderr);
    }

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string masks = kDefaultMasks;
    bool recursive = false;
    kwelt::cli::Format format = kwelt::cli::Format::csv;
    std::string outputPath;
    unsigned jobs = 0;
    std::vector<Target> targets;

    enum { kFilesFrom = 256, kVersion };
    static const option longOptions[] = {
        {"mask", required_argument, nullptr, 'm'},
        {"recursive", no_argument, nullptr, 'r'},
        {"files-from", required_argument, nullptr, kFilesFrom},
        {"format", required_argument, nullptr, 'f'},
        {"output", required_argument, nullptr, 'o'},
        {"jobs", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    // The leading '-' keeps targets and --files-from in command-line order.
    for (;;) {
        int longIndex = 0;
        int c = getopt_long(argc, argv, "-:m:rf:o:j:h", longOptions, &longIndex);
        if (c == -1) break;
        switch (c) {
            case 1: targets.push_back({Target::path, optarg}); break;
            case 'm': masks = optarg; break;
            case 'r': recursive = true; break;
            case kFilesFrom: targets.push_back({Target::listFile, optarg}); break;
            case 'f': {
                std::string f = optarg;
                if (f == "csv") format = kwelt::cli::Format::csv;
                else if (f == "table") format = kwelt::cli::Format::table;
                else if (f == "json") format = kwelt::cli::Format::json;
                else return usageError("unknown format '" + f + "' (use csv, table or json)");
                break;
            }
            case 'o': outputPath = optarg; break;
            case 'j': {
                char* end = nullptr;
                errno = 0;
                unsigned long n = std::strtoul(optarg, &end, 10);
                if (optarg[0] == '\0' || *end != '\0' || errno != 0 || n == 0 || n > 1024 ||
                    optarg[0] == '-' || optarg[0] == '+')
                    return usageError(std::string("invalid job count '") + optarg +
                                      "' (a number from 1 to 1024)");
                jobs = static_cast<unsigned>(n);
                break;
            }
            case 'h': std::cout << kHelp; return kExitOk;
            case kVersion:
                std::cout << kProgram << " " << KWELT_DISPLAY_VERSION << " (" << KWELT_VERSION
                          << ")\n";
                return kExitOk;
            case ':':
                return usageError(std::string("option '") + argv[optind - 1] +
                                  "' needs an argument");
            default: {
                std::string bad = optopt ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(argv[optind - 1]);
                return usageError("unknown option '" + bad + "'");
            }
        }
    }
    for (int i = optind; i < argc; ++i) targets.push_back({Target::path, argv[i]});
    if (targets.empty()) return usageError("no target given");

    // An output that cannot be created is known before any file is counted.
    kwelt::platform::OutputFile out;
    if (outputPath.empty() || outputPath == "-") {
        out.openDescriptor(STDOUT_FILENO, "standard output");
    } else if (!out.open(outputPath)) {
        std::cerr << kProgram << ": " << out.error() << "\n";
        return kExitOutput;
    }

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    Progress progress(terminal);

    std::vector<std::string> paths;
    for (const Target& t : targets) {
        if (t.kind == Target::listFile) {
            std::string error;
            if (!readList(t.text, paths, error)) return usageError(error);
        } else if (kwelt::platform::isFolder(t.text.c_str())) {
            progress.message("searching " + t.text);
            kwelt::CollectFiles(t.text, masks, &paths, recursive);
        } else {
            paths.push_back(t.text);
        }
    }
    progress.clear();

    kwelt::RunOptions options;
    options.jobs = jobs;
    if (terminal) options.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    kwelt::RunResult result = kwelt::runAnalysis(std::move(paths), options);
    progress.clear();

    for (std::size_t i = 0; i < result.fileCount(); ++i) {
        if (result.statuses[i] != kwelt::platform::OpenStatus::ok) {
            std::cerr << kProgram << ": " << result.paths[i] << ": "
                      << kwelt::platform::describe(result.statuses[i]) << "\n";
        }
    }

    if (!kwelt::cli::writeResult(out, result, format) || !out.commit()) {
        std::cerr << kProgram << ": " << out.error() << "\n";
        return kExitOutput;
    }
    return kExitOk;
}
