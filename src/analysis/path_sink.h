// Paths handed on one at a time, in path-list order, as soon as they are known:
// folder expansion feeds a run through it, so that counting starts while the
// folders are still being read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kwelt {

using PathSink = std::function<void(std::string&& path)>;

// A sink that appends to `paths`: a ready list is one way of taking the stream.
inline PathSink appendTo(std::vector<std::string>& paths) {
    return [&paths](std::string&& path) { paths.push_back(std::move(path)); };
}

}  // namespace kwelt
