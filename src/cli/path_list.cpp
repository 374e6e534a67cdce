#include "cli/path_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "analysis/CollectFiles.h"
#include "platform/file_input.h"
#include "platform/git_files.h"
#include "platform/paths.h"

namespace kwelt::cli {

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
        int c;
        while ((c = buffer.sbumpc()) != std::char_traits<char>::eof() && c != end) {
            if (line.size() > limit) break;
            line += static_cast<char>(c);
        }
        more = c != std::char_traits<char>::eof();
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

bool expandFolder(const Options& options, const std::string& folder, const Exclusions& excluded,
                  Progress& progress, const PathSink& sink, std::string& error,
                  WalkReport* walked) {
    if (!options.git) {
        progress.message("searching " + folder);
        CollectFiles(folder, options.masks, sink, options.recursive, excluded, nullptr,
                     FolderWalk{options.followLinks, walked});
        return true;
    }
    progress.message("reading the git index for " + folder);
    std::vector<std::string> tracked;
    if (!platform::trackedFiles(folder, tracked, error)) return false;
    // --no-recursive keeps the folder's own files, as in a search.
    if (!options.recursive)
        std::erase_if(tracked, [](const std::string& relative) {
            return relative.find('/') != std::string::npos;
        });
    std::vector<std::string> selected;
    CollectTrackedFiles(folder, options.masks, tracked, excluded, selected);
    for (std::string& path : selected) sink(std::move(path));
    return true;
}

bool expandFolder(const Options& options, const std::string& folder, const Exclusions& excluded,
                  Progress& progress, std::vector<std::string>& paths, std::string& error,
                  WalkReport* walked) {
    const PathSink append = [&paths](std::string&& path) { paths.push_back(std::move(path)); };
    return expandFolder(options, folder, excluded, progress, append, error, walked);
}

bool buildPathList(const Options& options, Progress& progress, const PathSink& sink,
                   std::string& error, WalkReport* walked) {
    const Exclusions& excluded = options.exclusions;
    for (const Target& t : options.targets) {
        if (t.kind == Target::listFile) {
            if (!readList(t.text, options.nullSeparated, sink, error)) return false;
        } else if (!platform::isFolder(t.text.c_str())) {
            sink(std::string(t.text));
        } else if (!expandFolder(options, t.text, excluded, progress, sink, error, walked)) {
            return false;
        }
    }
    progress.clear();
    return true;
}

}  // namespace kwelt::cli
