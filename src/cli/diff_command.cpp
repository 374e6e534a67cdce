#include "cli/diff_command.h"

#include <unistd.h>

#include <iostream>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/diff.h"
#include "analysis/diff_table.h"
#include "analysis/mask_list.h"
#include "platform/file_input.h"
#include "platform/git_tree.h"

namespace kwelt::cli {

namespace {

void reportUnreadable(const DiffResult& result) {
    for (const DiffRow& row : result.rows) {
        if (row.inOld() && row.oldStatus != platform::OpenStatus::ok)
            std::cerr << kProgram << ": " << result.oldPath(row) << ": "
                      << platform::describe(row.oldStatus) << "\n";
        if (row.inNew() && row.newStatus != platform::OpenStatus::ok)
            std::cerr << kProgram << ": " << result.newPath(row) << ": "
                      << platform::describe(row.newStatus) << "\n";
    }
}

int writeDiff(const Options& options, platform::OutputFile& out, const DiffResult& result) {
    reportUnreadable(result);
    const DiffFormat* format = findDiffFormat(options.format->name);
    if (format == nullptr) {  // the parser refuses binary formats; text formats all have one
        std::cerr << kProgram << ": " << options.format->name << " is not offered for --diff\n";
        return 2;
    }
    if (!format->write(out, DiffTable(result), {}) || !out.commit()) {
        std::cerr << kProgram << ": " << out.error() << "\n";
        return 1;
    }
    return 0;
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
    std::vector<std::string> oldIds, newIds;
    result.oldRoot = options.targets[0].text;
    result.newRoot = options.targets[1].text;
    if (!repo.listFiles(result.oldRoot, masks, options.recursive, result.oldPaths, oldIds, error) ||
        !repo.listFiles(result.newRoot, masks, options.recursive, result.newPaths, newIds, error)) {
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
        if (!diffRevisions(options, result, usage)) return 2;
        return writeDiff(options, out, result);
    }
    std::string notFolders;
    for (const std::string* root : {&oldRoot, &newRoot}) {
        if (platform::isFolder(root->c_str())) continue;
        notFolders += (notFolders.empty() ? "'" : ", '") + *root + "'";
    }
    if (!notFolders.empty()) {
        usage = "--diff compares two folders; not a folder: " + notFolders;
        return 2;
    }
    if (platform::sameObject(oldRoot.c_str(), newRoot.c_str())) {
        usage = "--diff needs two different folders; '" + oldRoot + "' and '" + newRoot +
                "' are the same folder";
        return 2;
    }

    std::vector<std::string> oldPaths, newPaths;
    progress.message("searching " + oldRoot);
    CollectFiles(oldRoot, options.masks, &oldPaths, options.recursive);
    progress.message("searching " + newRoot);
    CollectFiles(newRoot, options.masks, &newPaths, options.recursive);
    progress.clear();

    DiffOptions diffOptions;
    diffOptions.jobs = options.jobs;
    if (::isatty(STDERR_FILENO) != 0)
        diffOptions.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    result = diffPathLists(oldRoot, std::move(oldPaths), newRoot, std::move(newPaths), diffOptions);
    progress.clear();
    return writeDiff(options, out, result);
}

}  // namespace kwelt::cli
