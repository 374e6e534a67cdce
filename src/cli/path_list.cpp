/*
 * Turns the parsed options into Sources and runs their expansion, passing its status texts to the
 * progress line.
 */
#include "cli/path_list.h"

namespace kwelt::cli {

Sources sourcesOf(const Options& options) {
    Sources sources;
    sources.masks = options.masks;
    sources.folders.recursive = options.recursive;
    // The options' own exclusions: main asks them which globs matched nothing.
    sources.folders.excluded = options.exclusions;
    sources.folders.followLinks = options.followLinks;
    sources.folders.trackedOnly = options.git;
    sources.nullSeparatedLists = options.nullSeparated;
    // Order is kept, and only list files are told apart here; a folder and a single file both go
    // in as Kind::target.
    for (const Target& t : options.targets)
        sources.items.push_back(Source::of(
            t.kind == Target::listFile ? Source::Kind::list : Source::Kind::target, t.text));
    return sources;
}

bool buildPathList(const Options& options, Progress& progress, const PathSink& sink,
                   std::string& error, WalkReport* walked) {
    ExpandHooks hooks;
    hooks.walked = walked;
    hooks.status = [&progress](const std::string& what) { progress.message(what); };
    // The result is held until the progress line is cleared, on failure too, so that an error
    // printed by the caller starts on a clean line.
    const bool listed = expandSources(sourcesOf(options), sink, hooks, error);
    progress.clear();
    return listed;
}

}  // namespace kwelt::cli
