// Paths handed on one at a time, in path-list order, as soon as they are known:
// folder expansion feeds a run through it, so that counting starts while the
// folders are still being read.
#pragma once

#include <functional>
#include <string>

namespace kwelt {

using PathSink = std::function<void(std::string&& path)>;

}  // namespace kwelt
