// Runs the kwelt-count binary as a user would, through the shell, and gives
// back its exit status and everything it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"

namespace kwelt::test {

// Every run's report is dated one moment unless a test says otherwise (a
// SOURCE_DATE_EPOCH of its own in the environment or a prefix), so that two
// runs a second apart, as a busy machine makes them, give the same bytes.
inline const bool kReportTimeFixed = [] {
    ::setenv("SOURCE_DATE_EPOCH", "1765841844", 0);
    return true;
}();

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

// kwelt-count run from the folder `cwd` as a user runs it in a shell: `prefix`
// goes before the program (variables such as "TZ=UTC", or "timeout 60", so
// that a run that does not end fails as status 124); standard input is empty
// and the streams are captured in `scratch`.
inline Outcome runKweltCountIn(const std::string& cwd, const std::vector<std::string>& args,
                               const std::string& scratch, const std::string& prefix = "") {
    std::string cmd = "cd " + shellQuote(cwd) + " && " + prefix + " " + shellQuote(KWELT_COUNT_EXE);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    cmd +=
        " </dev/null >" + shellQuote(scratch + "/stdout") + " 2>" + shellQuote(scratch + "/stderr");
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(scratch + "/stdout"),
            readAll(scratch + "/stderr")};
}

// git run in `repo` as the tests' fixed committer, no system configuration
// read, its output dropped; its exit status. `args` is shell text: "add -A
// && git commit -qm x" runs both.
inline int gitIn(const std::string& repo, const std::string& args) {
    return std::system(("cd " + shellQuote(repo) +
                        " && GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t " + args +
                        " >/dev/null 2>&1")
                           .c_str());
}

}  // namespace kwelt::test
