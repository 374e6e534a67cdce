/*
 * Runs a history count from start to exit status. The targets are split into folders, which limit
 * the run, and at most one revision range, and the options are copied into a HistoryOptions whose
 * callbacks draw on the caller's progress display. runHistory then fills a result, and what it
 * left out or could not read is reported before the table is written and committed. The text
 * `usage` is filled for a clash of targets alone; the other failures print their own message and
 * leave it empty.
 */
#include "cli/history_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "analysis/history.h"
#include "analysis/report_facts.h"
#include "cli/messages.h"
#include "cli/path_list.h"
#include "platform/cache_folder.h"
#include "platform/file_input.h"
#include "platform/git_tree.h"
#include "platform/terminal.h"

namespace kwelt::cli {

int runHistoryCommand(const Options& options, platform::OutputFile& out, Progress& progress,
                      std::string& usage) {
    std::string error;
    if (!platform::GitRepository::available(error)) {
        printMessage(error);
        return kExitUsage;
    }
    // Targets that are folders limit the history to them; one that is no
    // folder is the range.
    Sources sources = sourcesOf(options);
    // The list is emptied because it is rebuilt below from the folders alone: a target such as
    // v1..v2 is a range here and must not stay as a source.
    sources.items.clear();
    std::string range;
    for (const Target& t : options.targets) {
        if (platform::isFolder(t.text.c_str())) {
            sources.items.push_back(Source::of(Source::Kind::folder, t.text));
            continue;
        }
        if (!range.empty()) {
            usage = "--history takes one revision or range; '" + range + "' and '" + t.text +
                    "' are two (or not folders)";
            return kExitUsage;
        }
        range = t.text;
    }
    if (range.empty()) range = "HEAD";
    // The first folder given locates the repository; without one it is the current folder.
    const std::string repository = sources.items.empty() ? "." : sources.items.front().text;

    HistoryOptions history;
    history.jobs = options.jobs;
    history.by = options.historyBy;
    history.renames = options.renames;
    history.since = options.since;
    history.until = options.until;
    // The callbacks hold `progress` by reference, so `history` must not outlive this call.
    history.status = [&progress](HistoryStage, const std::string& what) { progress.message(what); };
    if (platform::isTerminal(STDERR_FILENO))
        history.progress = [&](std::size_t i, std::size_t n) { progress.update(i, n); };
    if (options.cache && !platform::userCacheFolder("kwelt", history.cacheFolder, error)) {
        // Without a cache the run is only slower.
        printMessage(error + "; counting without a cache");
        history.cacheFolder.clear();
    }
    HistoryResult result;
    const bool done = runHistory(repository, range, sources, history, result, error);
    // The progress line goes before the first message, on failure as well, since both are written
    // to standard error.
    progress.clear();
    if (!done) {
        printMessage(error);
        return kExitUsage;
    }
    // For the benchmark: what the run did, on request.
    if (const char* figures = std::getenv("KWELT_HISTORY_FIGURES");
        figures != nullptr && *figures) {
        const HistoryFigures& f = result.figures;
        std::fprintf(stderr,
                     "commits %zu, blobs %zu distinct, %zu classified, pairs %zu compared, %zu "
                     "from the cache, commits from the cache %zu; walk %.2f s, count %.2f s, "
                     "compare %.2f s\n",
                     f.commits, f.distinctBlobs, f.blobsClassified, f.pairsCompared,
                     f.pairsFromCache, f.commitsFromCache, f.walkSeconds, f.countSeconds,
                     f.compareSeconds);
    }
    if (!result.shallowEnd.empty())
        printMessage("the history is shallow: counted from commit " + result.shallowEnd + " of " +
                     localDateText(result.shallowEndTime) +
                     ", the oldest the repository holds (git fetch --unshallow fetches the rest)");
    for (const std::string& path : result.submodules)
        printMessage("submodule '" + path +
                     "' left out: a repository of its own, counted in no row");
    if (!result.figures.cacheError.empty())
        printMessage("the cache was not kept: " + result.figures.cacheError);
    if (result.renamesLimited)
        printMessage(
            "too many added and deleted files in a period to look for similar ones: only files "
            "of the same contents were paired as moved there");
    for (const std::string& where : result.replacementsNotFollowed)
        printMessage(where +
                     ", which git log follows: they are not followed here; the rows are "
                     "the commits as stored");
    // `nothing` is set when no commit held a matching file; the message explains why, and the
    // table is still written.
    if (result.nothing)
        reportNothingListed("in any commit of '" + range + "'", options.masks, *result.nothing);
    for (const HistoryResult::Unreadable& u : result.unreadable)
        printMessage(u.what + ": " + (u.why.empty() ? "cannot be read" : u.why) +
                     "; counted as empty");
    // The order matters: commit() runs only after writeHistory succeeded, so a table that broke
    // off is not committed.
    if (!options.format->writeHistory(out, result, options.output) || !out.commit()) {
        printMessage(out.error());
        return kExitOutput;
    }
    // Unreadable versions were counted as empty, so the table is complete in rows and the status
    // alone tells a script of the gap.
    return result.unreadable.empty() ? kExitOk : kExitUnreadable;
}

}  // namespace kwelt::cli
