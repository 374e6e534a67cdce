#include "cli/path_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "analysis/CollectFiles.h"
#include "platform/file_input.h"
#include "platform/git_files.h"

namespace kwelt::cli {

bool readList(const std::string& name, const PathSink& sink, std::string& error) {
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
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) sink(std::move(line));
    }
    if (in->bad()) {
        error = "cannot read list '" + name + "'";
        return false;
    }
    return true;
}

bool expandFolder(const Options& options, const std::string& folder, const Exclusions& excluded,
                  Progress& progress, const PathSink& sink, std::string& error) {
    if (!options.git) {
        progress.message("searching " + folder);
        CollectFiles(folder, options.masks, sink, options.recursive, excluded);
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
                  Progress& progress, std::vector<std::string>& paths, std::string& error) {
    const PathSink append = [&paths](std::string&& path) { paths.push_back(std::move(path)); };
    return expandFolder(options, folder, excluded, progress, append, error);
}

bool buildPathList(const Options& options, Progress& progress, const PathSink& sink,
                   std::string& error) {
    const Exclusions excluded(options.excludes);
    for (const Target& t : options.targets) {
        if (t.kind == Target::listFile) {
            if (!readList(t.text, sink, error)) return false;
        } else if (!platform::isFolder(t.text.c_str())) {
            sink(std::string(t.text));
        } else if (!expandFolder(options, t.text, excluded, progress, sink, error)) {
            return false;
        }
    }
    progress.clear();
    return true;
}

}  // namespace kwelt::cli
