// Runs the kwelt-count binary as a user would, through the shell, and gives
// back its exit status and everything it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"

namespace kwelt::test {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// `scratch` is a folder for the captured streams; `input` is standard input.
inline Outcome runKweltCount(const std::vector<std::string>& args, const std::string& scratch,
                             const std::string& input = "") {
    std::string cmd = shellQuote(KWELT_COUNT_EXE);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    writeAll(scratch + "/stdin", input);
    cmd += " <" + shellQuote(scratch + "/stdin") + " >" + shellQuote(scratch + "/stdout") + " 2>" +
           shellQuote(scratch + "/stderr");
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(scratch + "/stdout"),
            readAll(scratch + "/stderr")};
}

}  // namespace kwelt::test
