// kwelt-count: the line counter on the command line. It builds the path list
// the way the window does (targets in order, folders expanded by the same
// rules, duplicates kept), counts it with the same run and writes the same
// CSV bytes as the window's export. This file only wires the stages.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "analysis/run.h"
#include "cli/diff_command.h"
#include "cli/options.h"
#include "cli/path_list.h"
#include "cli/progress.h"
#include "platform/output_file.h"
#include "platform/standard_descriptors.h"

namespace {

using namespace kwelt;
using namespace kwelt::cli;

constexpr int kExitOk = 0;
constexpr int kExitOutput = 1;
constexpr int kExitUsage = 2;

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n"
              << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
}

void reportUnreadable(const RunResult& result) {
    for (std::size_t i = 0; i < result.fileCount(); ++i) {
        if (result.statuses[i] != platform::OpenStatus::ok)
            std::cerr << kProgram << ": " << result.paths[i] << ": "
                      << platform::describe(result.statuses[i]) << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::ensureStandardDescriptors().ok) return kExitOutput;
    const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (parsed.action) {
        case ParsedCommandLine::Action::help: std::cout << kHelpText; return kExitOk;
        case ParsedCommandLine::Action::version: std::cout << versionText() << "\n"; return kExitOk;
        case ParsedCommandLine::Action::usageError: return usageError(parsed.error);
        case ParsedCommandLine::Action::run: break;
    }
    const Options& options = parsed.options;

    // An output that cannot be created is known before any file is counted.
    platform::OutputFile out;
    if (options.outputPath.empty() || options.outputPath == "-") {
        out.openDescriptor(STDOUT_FILENO, "standard output");
    } else if (!out.open(options.outputPath)) {
        std::cerr << kProgram << ": " << out.error() << "\n";
        return kExitOutput;
    }
    // A terminal is opened in place and left as it was.
    if (options.format->binary && out.isTerminal())
        return usageError(binaryNeedsFile(*options.format));

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    Progress progress(terminal);
    if (options.diff) {
        std::string usage;
        const int status = runDiffCommand(options, out, progress, usage);
        return status == kExitUsage ? usageError(usage) : status;
    }
    RunOptions run;
    run.jobs = options.jobs;
    if (terminal) run.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    // Files are counted while the folders are still being read.
    std::string error;
    bool listed = true;
    const RunResult result = runAnalysisFrom(
        [&](const PathSink& sink) { listed = buildPathList(options, progress, sink, error); }, run);
    progress.clear();
    if (!listed) return usageError(error);
    reportUnreadable(result);

    if (!options.format->write(out, ResultTable(result), {}) || !out.commit()) {
        std::cerr << kProgram << ": " << out.error() << "\n";
        return kExitOutput;
    }
    return kExitOk;
}
