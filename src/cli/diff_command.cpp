#include "cli/diff_command.h"

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "analysis/diff.h"
#include "analysis/diff_table.h"
#include "analysis/exclusions.h"
#include "analysis/mask_list.h"
#include "analysis/report.h"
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
    const DiffFormat* format = findDiffFormat(options.format->name);
    if (format == nullptr) {  // every format -f takes has a diff writer
        printMessage(std::string(options.format->name) + " is not offered for --diff");
        return kExitUsage;
    }
    DiffTable table(result);
    table.setTotalsOnly(options.output.report.view == View::summary);
    if (options.diffSortColumn) table.sortBy(*options.diffSortColumn, options.diffSortDescending);
    if (!format->write(out, table, options.output) || !out.commit()) {
        printMessage(out.error());
        return kExitOutput;
    }
    return unreadable ? kExitUnreadable : kExitOk;
}

// Both versions from a repository's objects: the revisions' trees expanded as
// folders would be, each pair of blobs compared; nothing is checked out.
bool diffRevisions(const Options& options, DiffResult& result, std::string& usage) {
    platform::GitRepository repo;
    std::string error;
    if (!repo.open(".", error)) {
        usage =
            "--diff compares two folders, or two revisions inside a git repository; "
            "not a folder: '" +
            options.targets[0].text + "', '" + options.targets[1].text + "'";
        return false;
    }
    const std::vector<std::string> masks = SplitMaskList(options.masks);
    const Exclusions& excluded = options.exclusions;
    platform::GitRepository::LeaveOut leaveOut;
    if (!excluded.empty())
        leaveOut = [&](std::string_view name, std::string_view relative) {
            return excluded.excludes(name, relative);
        };
    std::vector<std::string> oldIds, newIds;
    result.oldRoot = options.targets[0].text;
    result.newRoot = options.targets[1].text;
    if (!repo.listFiles(result.oldRoot, masks, options.recursive, leaveOut, result.oldPaths, oldIds,
                        error) ||
        !repo.listFiles(result.newRoot, masks, options.recursive, leaveOut, result.newPaths, newIds,
                        error)) {
        usage = "not a folder or a revision: " + error.substr(error.find('\''));
        return false;
    }
    result.rows = pairPaths("", result.oldPaths, "", result.newPaths);
    std::string oldBytes, newBytes;
    for (DiffRow& row : result.rows) {
        oldBytes.clear();
        newBytes.clear();
        if (row.inOld())
            row.oldStatus = repo.read(oldIds[row.oldIndex], oldBytes, error)
                                ? platform::OpenStatus::ok
                                : platform::OpenStatus::readError;
        if (row.inNew())
            row.newStatus = repo.read(newIds[row.newIndex], newBytes, error)
                                ? platform::OpenStatus::ok
                                : platform::OpenStatus::readError;
        row.counts = diffBytes(oldBytes, newBytes);
        row.status = statusOf(row);
        result.sums += row.counts;
    }
    return true;
}

}  // namespace

int runDiffCommand(const Options& options, platform::OutputFile& out, Progress& progress,
                   std::string& usage) {
    const std::string& oldRoot = options.targets[0].text;
    const std::string& newRoot = options.targets[1].text;
    const bool oldIsFolder = platform::isFolder(oldRoot.c_str());
    const bool newIsFolder = platform::isFolder(newRoot.c_str());
    DiffResult result;
    if (!oldIsFolder && !newIsFolder) {
        if (!diffRevisions(options, result, usage)) return kExitUsage;
        return writeDiff(options, out, result);
    }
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

    // Each version expanded as a count expands a folder target, so that
    // --exclude and --git select the same files in both.
    std::vector<std::string> oldPaths, newPaths;
    const Exclusions& excluded = options.exclusions;
    std::string error;
    WalkReport walked;
    if (!expandFolder(options, oldRoot, excluded, progress, oldPaths, error, &walked) ||
        !expandFolder(options, newRoot, excluded, progress, newPaths, error, &walked)) {
        progress.clear();
        printMessage(error);
        return kExitUsage;
    }
    progress.clear();
    reportCutLinks(walked);

    DiffOptions diffOptions;
    diffOptions.jobs = options.jobs;
    if (platform::isTerminal(STDERR_FILENO))
        diffOptions.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    result = diffPathLists(oldRoot, std::move(oldPaths), newRoot, std::move(newPaths), diffOptions);
    progress.clear();
    return writeDiff(options, out, result);
}

}  // namespace kwelt::cli
