/*
 * Turns a Sources value into a stream of files, handed to the caller's sink one by one as they
 * become known. Expansion takes the items in turn and picks a way by kind: a path passed straight
 * on, a list read by readList, a folder walked or looked up in the git index, or a revision's tree
 * listed. Tracked files and revisions are listed whole first, then put in order by the folder
 * rules. A failure returns false with a reason in `error`, and files already handed on are not
 * taken back.
 */
#include "analysis/sources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "analysis/exclusions.h"
#include "analysis/folder_rules.h"
#include "platform/file_input.h"
#include "platform/git_files.h"
#include "platform/git_tree.h"
#include "platform/paths.h"

namespace kwelt {

bool readList(const std::string& name, bool nullSeparated, const PathSink& sink,
              std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        if (platform::isFolder(name.c_str())) {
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
    const char end = nullSeparated ? '\0' : '\n';
    const char* const unit = nullSeparated ? "entry " : "line ";
    // A line is never longer than a path plus its CR; one that is names no
    // file, and reading on would only grow it (/dev/zero never ends one).
    const std::size_t limit = platform::pathLimit();
    std::streambuf& buffer = *in->rdbuf();
    std::string line;
    std::size_t number = 0;
    bool more = true;
    while (more) {
        line.clear();
        ++number;
        // An int, so that the end of the input (-1) stays distinct from a byte 0xFF.
        int c;
        while ((c = buffer.sbumpc()) != std::char_traits<char>::eof() && c != end) {
            if (line.size() > limit) break;
            line += static_cast<char>(c);
        }
        // A last line without a terminator is still handled, as the loop ends only after this
        // pass. A list that does end in one gives a final empty line, which is dropped below.
        more = c != std::char_traits<char>::eof();
        // The CR goes before the length is checked, so a longest path still fits: with a limit of
        // 4096, 4095 bytes plus CR are read as 4096 and cut back to 4095.
        if (!nullSeparated && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= limit) {
            error = "list '" + name + "', " + unit + std::to_string(number) +
                    ": longer than a path can be (" + std::to_string(limit - 1) + " bytes)";
            return false;
        }
        // A NUL would end the name early: the file counted would not be the
        // one listed.
        if (line.find('\0') != std::string::npos) {
            error = "list '" + name + "', " + unit + std::to_string(number) +
                    ": holds a NUL byte (use -0 for a list of NUL-separated paths)";
            return false;
        }
        if (!line.empty()) sink(std::move(line));
    }
    if (in->bad()) {
        error = "cannot read list '" + name + "'";
        return false;
    }
    return true;
}

namespace {

// One expansion, holding references to its caller's arguments, so it must not outlive the call
// that made it.
class Expansion {
public:
    Expansion(const Sources& sources, const SourceSink& sink, const ExpandHooks& hooks)
        : sources_(sources),
          rules_(sources),
          sink_(sink),
          hooks_(hooks),
          excluded_(sources.folders.excluded) {}

    // A stop counts as success: it returns true with `error` untouched, and the files handed on so
    // far stand.
    bool run(std::string& error) {
        for (const Source& source : sources_.items) {
            if (stopAsked()) return true;
            if (!one(source, error)) return false;
        }
        return true;
    }

private:
    bool stopAsked() const {
        return hooks_.stop != nullptr && hooks_.stop->load(std::memory_order_relaxed);
    }
    void status(const std::string& what) const {
        if (hooks_.status) hooks_.status(what);
    }
    // The empty blob is what marks a file as one on disk.
    void onDisk(std::string&& path, PathKind kind = PathKind::unknown) const {
        sink_(SourceFile{std::move(path), {}, kind});
    }

    bool one(const Source& source, std::string& error) {
        switch (source.kind) {
            case Source::Kind::file: onDisk(std::string(source.text)); return true;
            case Source::Kind::list:
                return readList(
                    source.text, sources_.nullSeparatedLists,
                    [this](std::string&& path) { onDisk(std::move(path)); }, error);
            case Source::Kind::target:
                // Whatever is not a folder is passed on as a file without a further check.
                if (!platform::isFolder(source.text.c_str())) {
                    onDisk(std::string(source.text));
                    return true;
                }
                return folder(source, error);
            case Source::Kind::folder: return folder(source, error);
            case Source::Kind::revision: return revision(source, error);
        }
        return true;
    }

    bool folder(const Source& source, std::string& error) {
        const FolderChoice& choice = sources_.folders;
        if (choice.trackedOnly) {
            status("reading the git index for " + source.text);
            std::vector<std::string> tracked;
            if (!platform::trackedFiles(source.text, tracked, error)) return false;
            // The order comes as indexes into `tracked`: {2, 0} would hand on tracked[2], then
            // tracked[0], and leave out the rest.
            for (std::size_t i : rules_.order(source, tracked))
                onDisk(platform::joinPath(source.text, tracked[i]));
            return true;
        }
        status("searching " + source.text);
        CollectOptions options;
        options.includeSubfolders = choice.recursive;
        options.excluded = &excluded_;
        options.stop = hooks_.stop;
        options.walk = FolderWalk{choice.followLinks, hooks_.walked, choice.ownWorkTree};
        // The walk reports no failure here, so a folder item without trackedOnly always succeeds,
        // even when it yields no files.
        CollectFiles(
            source.text, rules_.masksOf(source),
            [this](std::string&& path, PathKind kind) { onDisk(std::move(path), kind); }, options);
        return true;
    }

    bool revision(const Source& source, std::string& error) {
        const std::string repository = source.repository.empty() ? "." : source.repository;
        status("reading revision " + source.text);
        platform::GitRepository repo;
        if (!repo.open(repository, error)) return false;
        const bool recursive = sources_.folders.recursive;
        platform::GitRepository::Enter enter;
        // The `recursive` choice reaches listFiles only through this function, which stays empty
        // when subfolders are not wanted.
        if (recursive)
            enter = [this](std::string_view name, std::string_view relative) {
                return entersFolder(name, relative, &excluded_);
            };
        // A link in the tree is taken as the walk of its checkout takes it.
        platform::GitRepository::Links links;
        links.enterFolders = sources_.folders.followLinks;
        links.mostVisits = kMaxFolderVisits;
        if (hooks_.walked != nullptr) {
            links.cut = &hooks_.walked->cutLinks;
            links.submodules = &hooks_.walked->submodules;
        }
        std::vector<platform::GitRepository::File> files;
        if (!repo.listFiles(source.text, enter, links, files, error)) return false;
        std::vector<std::string> paths;
        paths.reserve(files.size());
        // Moves the paths out but keeps their positions, so one index serves both lists: paths[i]
        // belongs to files[i].id. The path inside files[i] must not be used after this.
        for (auto& f : files) paths.push_back(std::move(f.path));
        for (std::size_t i : rules_.order(source, paths))
            sink_(SourceFile{paths[i], files[i].id, PathKind::unknown});
        return true;
    }

    const Sources& sources_;
    const FolderRules rules_;
    const SourceSink& sink_;
    const ExpandHooks& hooks_;
    const Exclusions& excluded_;
};

}  // namespace

bool expandSources(const Sources& sources, const SourceSink& sink, const ExpandHooks& hooks,
                   std::string& error) {
    return Expansion(sources, sink, hooks).run(error);
}

bool expandSources(const Sources& sources, const PathSink& sink, const ExpandHooks& hooks,
                   std::string& error) {
    // Drops the blob id and keeps the path and kind. Capturing `sink` by reference is enough,
    // since the wrapper is used only during this call.
    const SourceSink paths = [&sink](SourceFile&& file) { sink(std::move(file.path), file.kind); };
    return expandSources(sources, paths, hooks, error);
}

}  // namespace kwelt
