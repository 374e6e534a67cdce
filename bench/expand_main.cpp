// kwelt-expand: expands folder targets exactly as kwelt-count does and prints
// only how many paths they gave, so the folder walk can be timed apart from
// the counting (against `find`, in bench/run-bench.sh). With -p it prints the
// paths instead, one a line: the ready list kwelt-read-limit reads.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/CollectFiles.h"

int main(int argc, char** argv) {
    std::string masks = "*.c;*.cpp;*.h";
    bool recursive = false;
    bool print = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0) {
            recursive = true;
        } else if (std::strcmp(argv[i], "-p") == 0) {
            print = true;
        } else if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
            masks = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: kwelt-expand [-r] [-p] [-m MASKS] FOLDER...\n");
            return 2;
        } else {
            folders.emplace_back(argv[i]);
        }
    }
    if (folders.empty()) {
        std::fprintf(stderr, "usage: kwelt-expand [-r] [-p] [-m MASKS] FOLDER...\n");
        return 2;
    }
    std::vector<std::string> paths;
    for (const std::string& folder : folders) kwelt::CollectFiles(folder, masks, &paths, recursive);
    if (print) {
        for (const std::string& path : paths) std::printf("%s\n", path.c_str());
    } else {
        std::printf("%zu\n", paths.size());
    }
    return 0;
}
