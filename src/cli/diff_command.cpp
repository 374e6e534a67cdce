#include "cli/diff_command.h"

#include <unistd.h>

#include <iostream>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/diff.h"
#include "analysis/diff_table.h"
#include "platform/file_identity.h"
#include "platform/file_input.h"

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

}  // namespace

int runDiffCommand(const Options& options, platform::OutputFile& out, Progress& progress,
                   std::string& usage) {
    const std::string& oldRoot = options.targets[0].text;
    const std::string& newRoot = options.targets[1].text;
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
    const DiffResult result =
        diffPathLists(oldRoot, std::move(oldPaths), newRoot, std::move(newPaths), diffOptions);
    progress.clear();
    reportUnreadable(result);

    const DiffFormat* format = findDiffFormat(options.format->name);
    if (format == nullptr) {  // the parser refuses binary formats; text formats all have one
        usage = std::string(options.format->name) + " is not offered for --diff";
        return 2;
    }
    if (!format->write(out, DiffTable(result), {}) || !out.commit()) {
        std::cerr << kProgram << ": " << out.error() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace kwelt::cli
