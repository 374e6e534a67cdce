// Reading kwelt's own CSV back in tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kwelt::test {

// The paths of a CSV's file rows, in order (the header and the totals row
// left out; a path may hold commas, the five counts never do).
inline std::vector<std::string> csvPaths(const std::string& csv) {
    std::vector<std::string> paths;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        if (line.rfind(",合計,", 0) == 0) break;
        std::string path = line.substr(line.find(',') + 1);
        for (int count = 0; count < 5; ++count) path.erase(path.rfind(','));
        paths.push_back(path);
    }
    return paths;
}

}  // namespace kwelt::test
