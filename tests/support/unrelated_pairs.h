// Pairs of files of the same names under old/ and new/ of a temporary tree
// that share no line: every line of each pair is a changed line. What the
// diff's memory budget is measured and tested on.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"

namespace kwelt::test {

struct PathPairs {
    std::vector<std::string> oldPaths, newPaths;
};

inline PathPairs writeUnrelatedPairs(const TempTree& dir, int files, int lines) {
    dir.folder("old");
    dir.folder("new");
    PathPairs pairs;
    for (int f = 0; f < files; ++f) {
        std::string oldText, newText;
        for (int i = 0; i < lines; ++i) {
            oldText += "int old_" + std::to_string(f) + "_" + std::to_string(i) + " = 1;\n";
            newText += "int new_" + std::to_string(f) + "_" + std::to_string(i) + " = 2;\n";
        }
        const std::string name = "f" + std::to_string(f) + ".c";
        writeAll(dir / ("old/" + name), oldText);
        writeAll(dir / ("new/" + name), newText);
        pairs.oldPaths.push_back(dir / ("old/" + name));
        pairs.newPaths.push_back(dir / ("new/" + name));
    }
    return pairs;
}

}  // namespace kwelt::test
