#include "cli/diff_command.h"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "analysis/dated_versions.h"
#include "analysis/diff.h"
#include "analysis/diff_table.h"
#include "analysis/report.h"
#include "analysis/sources.h"
#include "cli/messages.h"
#include "cli/path_list.h"
#include "platform/file_input.h"
#include "platform/git_refs.h"
#include "platform/git_tree.h"
#include "platform/terminal.h"
#include "platform/work_tree.h"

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
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const DiffRow& row = result.rows[i];
        // A repository's reason names the object; the status alone would not.
        if (auto why = result.readErrors.find(i); why != result.readErrors.end()) {
            printMessage(result.label(row) + ": " + why->second);
            unreadable = true;
            continue;
        }
        if (row.inOld())
            unreadable = reportUnreadable(result.oldPath(row), row.oldStatus) || unreadable;
        if (row.inNew())
            unreadable = reportUnreadable(result.newPath(row), row.newStatus) || unreadable;
        if (row.whole)
            printMessage(result.label(row) + ": bigger than " +
                         std::to_string(DiffOptions{}.wholeFileSize >> 20) +
                         " MiB, compared as whole files (not line by line)");
    }
    DiffTable table(result);
    if (options.diffSortColumn) table.sortBy(*options.diffSortColumn, options.diffSortDescending);
    if (!options.format->writeDiff(out, table, options.output) || !out.commit()) {
        printMessage(out.error());
        return kExitOutput;
    }
    return unreadable ? kExitUnreadable : kExitOk;
}

// The targets A B FOLDER, or A..B FOLDER (a range beside a folder: the
// range's two revisions, where OLD NEW would take it for one revision): the
// two revisions in `oldName` and `newName`, the folder that limits them in
// `folder` (empty: none). False with a usage error.
bool limitedSides(const Options& options, std::string& oldName, std::string& newName,
                  std::string& folder, std::string& usage) {
    const std::vector<Target>& targets = options.targets;
    if (targets.size() == 2) {
        const std::string& range = targets[0].text;
        const std::size_t dots = range.find("..");
        if (dots == std::string::npos || range.find("...") != std::string::npos ||
            platform::isFolder(range.c_str()))
            return true;
        oldName = range.substr(0, dots);
        newName = range.substr(dots + 2);
        if (oldName.empty()) oldName = "HEAD";
        if (newName.empty()) newName = "HEAD";
        folder = targets[1].text;
    } else {
        newName = targets[1].text;
        folder = targets[2].text;
    }
    if (!platform::isFolder(folder.c_str())) {
        usage =
            "--diff A B FOLDER limits two revisions to a folder of their work tree; "
            "not a folder: '" +
            folder + "'";
        return false;
    }
    for (const std::string* name : {&oldName, &newName})
        if (platform::isFolder(name->c_str())) {
            usage =
                "--diff takes two targets, OLD and NEW, or two revisions and a folder "
                "(A B FOLDER); '" +
                *name + "' is a folder";
            return false;
        }
    return true;
}

// --diff --since [--until]: the old side the last commit of the chain before
// --since, the new side the last one up to --until (without it, the tip), so
// that the diff is what the commits dated between them changed, as the rows
// of --history over the same dates add up. A folder target names the
// repository and, below its top, limits both sides to that folder as it
// limits a history; a revision target is the chain's tip.
bool datedSides(const Options& options, Sources& oldSide, Sources& newSide, std::string& usage) {
    std::string error;
    if (!platform::GitRepository::available(error)) {
        printMessage(error);
        return false;
    }
    std::string folder, tip;
    for (const Target& t : options.targets) {
        std::string& slot = platform::isFolder(t.text.c_str()) ? folder : tip;
        if (!slot.empty()) {
            usage = "--diff --since takes one folder and one revision at most; '" + slot +
                    "' and '" + t.text + "' are two " +
                    (&slot == &folder ? "folders" : "revisions");
            return false;
        }
        slot = t.text;
    }
    if (folder.empty()) folder = ".";
    std::string top, prefix;
    if (!platform::workTreeOf(folder, top, error) ||
        (!top.empty() && !platform::workTreePrefix(folder, prefix, error))) {
        printMessage(error);
        return false;
    }
    const std::int64_t since = *options.since;
    const DiffSide oldAt =
        DiffSide::at(since > std::numeric_limits<std::int64_t>::min() ? since - 1 : since);
    const DiffSide newAt = options.until ? DiffSide::at(*options.until)
                                         : DiffSide{tip.empty() ? std::string("HEAD") : tip, {}};
    if (!datedDiffSidesOf(oldAt, newAt, top.empty() ? folder : top, tip, sourcesOf(options),
                          oldSide, newSide, error)) {
        printMessage(error);
        return false;
    }
    if (!prefix.empty())
        for (Sources* side : {&oldSide, &newSide}) side->items[0].text += ":" + prefix;
    return true;
}

}  // namespace

int runDiffCommand(const Options& options, platform::OutputFile& out, OutputGuard& guard,
                   Progress& progress, std::string& usage) {
    // Each version is described as a count would describe one folder target,
    // so that masks, -r, --exclude and --git select the same files in both.
    // Without libgit2 a revision cannot be read: said as such (no usage hint),
    // not as a name that is no folder.
    Sources oldSide, newSide;
    if (options.since) {
        if (!datedSides(options, oldSide, newSide, usage)) return kExitUsage;
    } else {
        std::string oldName = options.targets[0].text, newName = options.targets[1].text, folder;
        if (!limitedSides(options, oldName, newName, folder, usage)) return kExitUsage;
        std::string missing;
        if ((!platform::isFolder(oldName.c_str()) || !platform::isFolder(newName.c_str())) &&
            !platform::GitRepository::available(missing)) {
            printMessage(missing);
            return kExitUsage;
        }
        if (!diffSidesOf(oldName, newName, folder, sourcesOf(options), oldSide, newSide, usage))
            return kExitUsage;
    }

    ExpandHooks hooks;
    WalkReport walked;
    hooks.walked = &walked;
    hooks.stop = guard.stop();
    hooks.status = [&progress](const std::string& what) { progress.message(what); };
    DiffOptions diffOptions;
    diffOptions.jobs = options.jobs;
    diffOptions.renames = options.renames;
    diffOptions.stop = guard.stop();
    if (platform::isTerminal(STDERR_FILENO))
        diffOptions.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    DiffResult result;
    std::string error;
    const bool listed = diffSources(oldSide, newSide, diffOptions, hooks, result, error);
    progress.clear();
    if (!listed) {
        if ((oldSide.items[0].kind == Source::Kind::revision ||
             newSide.items[0].kind == Source::Kind::revision) &&
            error.rfind("unknown revision", 0) == 0) {
            const std::size_t quote = error.find('\'');
            usage = "not a folder or a revision: " +
                    (quote == std::string::npos ? error : error.substr(quote));
            return kExitUsage;
        }
        printMessage(error);
        return kExitUsage;
    }
    if (!guard.allowsWriting("compared")) {
        printMessage(out.error());
        return kExitOutput;
    }
    reportCutLinks(walked);
    for (const DiffVersion* version : {&result.oldVersion, &result.newVersion})
        if (!version->logNote.empty())
            printMessage("warning: " + version->logNote + "; '" + version->name +
                         "' is its oldest entry");
    // Both ends of a range on one commit (A..A, or a name that resolves where
    // the other does): an empty report that is no news of "no change".
    if (!result.oldVersion.commit.empty() && result.oldVersion.commit == result.newVersion.commit)
        printMessage("both sides are commit " + result.oldVersion.commit + ": nothing can differ");
    for (const std::string& path : result.submodules)
        printMessage("submodule '" + path +
                     "' left out: a repository of its own, counted in neither version");
    if (result.nothing) reportNothingListed("in either version", options.masks, *result.nothing);
    if (result.renamesLimited)
        printMessage(
            "too many added and deleted files to look for similar ones: only files of "
            "the same contents were paired as moved");
    return writeDiff(options, out, result);
}

}  // namespace kwelt::cli
