#include "cli/diff_command.h"

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "analysis/diff.h"
#include "analysis/diff_table.h"
#include "analysis/exclusions.h"
#include "analysis/report.h"
#include "analysis/sources.h"
#include "cli/messages.h"
#include "cli/path_list.h"
#include "platform/file_input.h"
#include "platform/git_tree.h"
#include "platform/terminal.h"

namespace kwelt::cli {

namespace {

// Names every listed side that gave no lines, with the reason; true if any
// of them is a failure (as for a count: not a folder or special file that a
// mask selected).
bool reportUnreadable(std::string_view path, platform::OpenStatus status) {
    if (status == platform::OpenStatus::ok) return false;
    printMessage(std::string(path) + ": " + platform::describe(status));
    return platform::isReadFailure(status);
}

// Exit statuses as for a count: 1 when the output cannot be written, 3 when
// it was but some file could not be read.
int writeDiff(const Options& options, platform::OutputFile& out, const DiffResult& result) {
    bool unreadable = false;
    for (const DiffRow& row : result.rows) {
        if (row.inOld())
            unreadable = reportUnreadable(result.oldPath(row), row.oldStatus) || unreadable;
        if (row.inNew())
            unreadable = reportUnreadable(result.newPath(row), row.newStatus) || unreadable;
    }
    DiffTable table(result);
    table.setTotalsOnly(options.output.report.view == View::summary);
    if (options.diffSortColumn) table.sortBy(*options.diffSortColumn, options.diffSortDescending);
    if (!options.format->writeDiff(out, table, options.output) || !out.commit()) {
        printMessage(out.error());
        return kExitOutput;
    }
    return unreadable ? kExitUnreadable : kExitOk;
}

}  // namespace

int runDiffCommand(const Options& options, platform::OutputFile& out, Progress& progress,
                   std::string& usage) {
    const std::string& oldRoot = options.targets[0].text;
    const std::string& newRoot = options.targets[1].text;
    const bool oldIsFolder = platform::isFolder(oldRoot.c_str());
    const bool newIsFolder = platform::isFolder(newRoot.c_str());
    // Each version is described as a count would describe one folder target,
    // so that masks, -r, --exclude and --git select the same files in both;
    // two names that are no folders are revisions of the repository here.
    Sources oldSide = sourcesOf(options), newSide = oldSide;
    oldSide.items = {Source::of(Source::Kind::folder, oldRoot)};
    newSide.items = {Source::of(Source::Kind::folder, newRoot)};
    if (!oldIsFolder && !newIsFolder) {
        std::string error;
        if (!platform::GitRepository::available(error)) {
            printMessage(error);
            return kExitUsage;
        }
        platform::GitRepository repo;
        if (!repo.open(".", error)) {
            usage =
                "--diff compares two folders, or two revisions inside a git repository; "
                "not a folder: '" +
                oldRoot + "', '" + newRoot + "'";
            return kExitUsage;
        }
        oldSide.items[0].kind = newSide.items[0].kind = Source::Kind::revision;
        oldSide.folders.trackedOnly = newSide.folders.trackedOnly = false;
    } else {
        std::string notFolders;
        for (const std::string* root : {&oldRoot, &newRoot}) {
            if (platform::isFolder(root->c_str())) continue;
            notFolders += (notFolders.empty() ? "'" : ", '") + *root + "'";
        }
        if (!notFolders.empty()) {
            usage = "--diff compares two folders; not a folder: " + notFolders;
            return kExitUsage;
        }
        if (platform::sameObject(oldRoot.c_str(), newRoot.c_str())) {
            usage = "--diff needs two different folders; '" + oldRoot + "' and '" + newRoot +
                    "' are the same folder";
            return kExitUsage;
        }
    }

    ExpandHooks hooks;
    WalkReport walked;
    hooks.walked = &walked;
    hooks.status = [&progress](const std::string& what) { progress.message(what); };
    hooks.exclusions = &options.exclusions;
    DiffOptions diffOptions;
    diffOptions.jobs = options.jobs;
    diffOptions.renames = options.renames;
    if (platform::isTerminal(STDERR_FILENO))
        diffOptions.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    DiffResult result;
    std::string error;
    const bool listed = diffSources(oldSide, newSide, diffOptions, hooks, result, error);
    progress.clear();
    if (!listed) {
        if (oldSide.items[0].kind == Source::Kind::revision) {
            const std::size_t quote = error.find('\'');
            usage = "not a folder or a revision: " +
                    (quote == std::string::npos ? error : error.substr(quote));
            return kExitUsage;
        }
        printMessage(error);
        return kExitUsage;
    }
    reportCutLinks(walked);
    if (result.renamesLimited)
        printMessage(
            "too many added and deleted files to look for similar ones: only files of "
            "the same contents were paired as moved");
    return writeDiff(options, out, result);
}

}  // namespace kwelt::cli
