// The classifier's paths (plain loops, SSE2, AVX2, AVX-512BW) for tests that
// hold every one of them to the same counts.
#pragma once

#include <string>

#include "count/line_classifier.h"

namespace kwelt::test {

// Why `path` cannot run in this program on this processor; empty when it can.
inline std::string whyUnavailable(ClassifierPath path) {
    if (!classifierPathBuilt(path))
        return std::string(classifierPathName(path)) + " is not built into this program";
    if (!classifierPathAvailable(path))
        return std::string("this processor does not run ") + classifierPathName(path);
    return {};
}

// A name for test names: letters and digits only.
inline std::string pathTestName(ClassifierPath path) {
    std::string name;
    for (const char* c = classifierPathName(path); *c != '\0'; ++c)
        if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))
            name += *c;
    return name;
}

// Every classifier runs `path` while this lives (when it is available).
class UsePath {
public:
    explicit UsePath(ClassifierPath path) : before_(classifierPath()) {
        available_ = setClassifierPath(path);
    }
    ~UsePath() { setClassifierPath(before_); }
    UsePath(const UsePath&) = delete;
    UsePath& operator=(const UsePath&) = delete;
    bool available() const { return available_; }

private:
    ClassifierPath before_;
    bool available_ = false;
};

}  // namespace kwelt::test
