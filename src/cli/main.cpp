// kwelt-count: the line counter on the command line. It builds the path list
// the way the window does (targets in order, folders expanded by the same
// rules, duplicates kept), counts it with the same run and writes the same
// CSV bytes as the window's export. This file only wires the stages.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "analysis/explain.h"
#include "analysis/output_formats.h"
#include "analysis/report.h"
#include "analysis/result_table.h"
#include "analysis/run.h"
#include "cli/diff_command.h"
#include "cli/history_command.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output_guard.h"
#include "cli/path_list.h"
#include "cli/progress.h"
#include "cli/saved_run_file.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/report_clock.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal.h"

namespace {

using namespace kwelt;
using namespace kwelt::cli;

int usageError(const std::string& message) {
    printMessage(message);
    std::cerr << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
}

// A list, saved run or repository that the arguments name and that cannot be
// used: exit 2 as for a usage error, without the hint.
int inputError(const std::string& message) {
    printMessage(message);
    return kExitUsage;
}

int outputError(const platform::OutputFile& out) {
    printMessage(out.error());
    return kExitOutput;
}

// Names every file that gave no bytes, with the reason; true if any of them
// is a failure (not a folder or special file that a mask selected).
bool reportUnreadable(const std::string& path, platform::OpenStatus status) {
    if (status == platform::OpenStatus::ok) return false;
    printMessage(path + ": " + platform::describe(status));
    return platform::isReadFailure(status);
}

int explainAll(const std::vector<std::string>& paths, platform::OutputFile& out) {
    CVornAnalyze analyzer;
    bool unreadable = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        bool written = i == 0 || out.write("\n");
        const platform::OpenStatus status = explainFile(analyzer, paths[i], out, written);
        if (!written) return outputError(out);
        unreadable = reportUnreadable(paths[i], status) || unreadable;
    }
    if (!out.commit()) return outputError(out);
    return unreadable ? kExitUnreadable : kExitOk;
}

// Standard output closed by the caller ("kwelt-count a.c >&-") now leads to
// /dev/null: writing there would lose the output and report success.
int standardOutputClosed() {
    printMessage("cannot write standard output: it is closed");
    return kExitOutput;
}

// Quiet mistakes said aloud once the run is over: an --exclude glob that
// left nothing out in any target (mistyped, or written as another tool takes
// it) and a count that found no file at all. Neither changes the exit status:
// an empty folder counted by a script is no failure.
void reportUnmatched(const Options& options) {
    for (const std::string& glob : options.exclusions.unmatched())
        printMessage("--exclude '" + glob + "' matched nothing in any target");
}

int countCommand(int argc, char** argv) {
    const platform::StandardDescriptors descriptors = platform::ensureStandardDescriptors();
    if (!descriptors.ok) return kExitOutput;
    const bool stdoutClosed = descriptors.wasClosed[STDOUT_FILENO];
    const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (parsed.action) {
        case ParsedCommandLine::Action::help:
            if (stdoutClosed) return standardOutputClosed();
            std::cout << kHelpText;
            return kExitOk;
        case ParsedCommandLine::Action::version:
            if (stdoutClosed) return standardOutputClosed();
            std::cout << versionText() << "\n";
            return kExitOk;
        case ParsedCommandLine::Action::usageError: return usageError(parsed.error);
        case ParsedCommandLine::Action::run: break;
    }
    for (const std::string& warning : parsed.warnings) printMessage(warning);
    // Every report states when it was made: a fixed time that cannot be
    // taken is said before the clock's stands in for it.
    if (std::string problem; (platform::reportTime(&problem), !problem.empty()))
        printMessage("warning: " + problem);
    const Options& options = parsed.options;
    OutputOptions output = options.output;

    // A saved run that cannot be compared with is known before anything is counted.
    SavedRun base;
    if (!options.comparePath.empty()) {
        std::string error;
        if (!loadSavedRun(options.comparePath, base, error)) return inputError(error);
        output.report.base = &base;
        output.report.currentFolder = platform::currentDirectory();
    }

    // An output that cannot be created is known before any file is counted.
    platform::OutputFile out;
    const bool toStandardOutput = options.outputPath.empty() || options.outputPath == "-";
    if (toStandardOutput) {
        if (stdoutClosed) return standardOutputClosed();
        out.openDescriptor(STDOUT_FILENO, "standard output");
    } else if (!out.open(options.outputPath)) {
        return outputError(out);
    }
    // So is a format whose library is missing: nothing is written either.
    if (std::string why; options.format->ready != nullptr && !options.format->ready(why)) {
        out.failWith(why);
        return outputError(out);
    }
    // A terminal is opened in place and left as it was.
    if (options.format->binary && out.isTerminal())
        return usageError(binaryNeedsFile(*options.format));
    if (!options.widthGiven && toStandardOutput)
        output.width = platform::terminalWidth(STDOUT_FILENO);
    // The report must not take the place of a file it is made from.
    OutputGuard guard(out, options.outputPath);

    const bool terminal = platform::isTerminal(STDERR_FILENO);
    Progress progress(terminal);
    if (options.history) {
        std::string usage;
        const int status = runHistoryCommand(options, out, progress, usage);
        if (status != kExitUsage) reportUnmatched(options);
        return status == kExitUsage && !usage.empty() ? usageError(usage) : status;
    }
    if (options.diff) {
        std::string usage;
        const int status = runDiffCommand(options, out, guard, progress, usage);
        if (status != kExitUsage) reportUnmatched(options);
        return status == kExitUsage && !usage.empty() ? usageError(usage) : status;
    }
    std::string error;
    if (options.explain) {
        std::vector<std::string> paths;
        const PathSink append = [&paths](std::string&& path) { paths.push_back(std::move(path)); };
        WalkReport walked;
        if (!buildPathList(options, progress, append, error, &walked)) return inputError(error);
        if (!guard.allowsWriting(paths, "explained")) return outputError(out);
        reportCutLinks(walked);
        reportUnmatched(options);
        return explainAll(paths, out);
    }

    WalkReport walked;
    RunOptions run;
    run.jobs = options.jobs;
    run.stop = guard.stop();
    if (terminal) run.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    // Files are counted while the folders are still being read.
    bool listed = true;
    const RunResult result = runAnalysisFrom(
        [&](const PathSink& sink) {
            listed = buildPathList(options, progress, sink, error, &walked);
        },
        run);
    progress.clear();
    if (!listed) return inputError(error);
    if (!guard.allowsWriting("counted")) return outputError(out);
    reportCutLinks(walked);
    reportUnmatched(options);
    if (result.fileCount() == 0)
        printMessage("no file matched (mask list '" + options.masks + "')");
    if (output.report.base != nullptr && result.fileCount() > 0 && !base.paths.empty() &&
        !anyFilePairs(result, base, output.report.currentFolder))
        printMessage("no file of this run is in '" + options.comparePath +
                     "' (paths are compared from the current folder, as saved)");
    bool unreadable = false;
    for (std::size_t i = 0; i < result.fileCount(); ++i)
        unreadable = reportUnreadable(result.paths[i], result.statuses[i]) || unreadable;

    output.facts = reportFactsOf(sourcesOf(options));
    if (!options.format->write(out, ResultTable(result), output) || !out.commit())
        return outputError(out);
    return unreadable ? kExitUnreadable : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory running out (a huge saved run, list or file) ends the program
    // with a message; whatever output was begun is dropped and an old file
    // kept, as for any failure.
    try {
        return countCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        printMessage("out of memory");
        return kExitOutput;
    }
}
