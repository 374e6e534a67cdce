#include "cli/path_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "analysis/CollectFiles.h"
#include "analysis/exclusions.h"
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

bool buildPathList(const Options& options, Progress& progress, const PathSink& sink,
                   std::string& error) {
    const Exclusions excluded(options.excludes);
    for (const Target& t : options.targets) {
        if (t.kind == Target::listFile) {
            if (!readList(t.text, sink, error)) return false;
        } else if (!platform::isFolder(t.text.c_str())) {
            sink(std::string(t.text));
        } else if (options.git) {
            progress.message("reading the git index for " + t.text);
            std::vector<std::string> tracked;
            if (!platform::trackedFiles(t.text, tracked, error)) return false;
            // --no-recursive keeps the folder's own files, as in a search.
            if (!options.recursive)
                std::erase_if(tracked, [](const std::string& relative) {
                    return relative.find('/') != std::string::npos;
                });
            std::vector<std::string> selected;
            CollectTrackedFiles(t.text, options.masks, tracked, excluded, selected);
            for (std::string& path : selected) sink(std::move(path));
        } else {
            progress.message("searching " + t.text);
            CollectFiles(t.text, options.masks, sink, options.recursive, excluded);
        }
    }
    progress.clear();
    return true;
}

}  // namespace kwelt::cli
