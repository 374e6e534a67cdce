// kwelt-expand: expands folder targets exactly as kwelt-count does and prints
// only how many paths they gave, so the folder walk can be timed apart from
// the counting (against `find`, in bench/run-bench.sh).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/CollectFiles.h"

int main(int argc, char** argv) {
    std::string masks = "*.c;*.cpp;*.h";
    bool recursive = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0) {
            recursive = true;
        } else if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
            masks = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: kwelt-expand [-r] [-m MASKS] FOLDER...\n");
            return 2;
        } else {
            folders.emplace_back(argv[i]);
        }
    }
    if (folders.empty()) {
        std::fprintf(stderr, "usage: kwelt-expand [-r] [-m MASKS] FOLDER...\n");
        return 2;
    }
    std::vector<std::string> paths;
    for (const std::string& folder : folders) kwelt::CollectFiles(folder, masks, &paths, recursive);
    std::printf("%zu\n", paths.size());
    return 0;
}
