// Paths handed on one at a time, in path-list order, as soon as they are known:
// folder expansion feeds a run through it, so that counting starts while the
// folders are still being read.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kwelt {

// What the expansion already knows of a path: a folder's listing tells the
// type of most entries, so the count need not look at the file again before
// opening it. Hand-given paths, links and entries of unknown type stay unknown.
enum class PathKind : unsigned char { unknown, regularFile };

// Takes a path with what is known of it. Built from a callable that takes
// (std::string&&, PathKind), or from one that takes the path alone (for
// callers to whom the kind is of no use; it is then dropped).
class PathSink {
public:
    PathSink() = default;

    template <typename F>
    requires std::invocable<F&, std::string&&, PathKind> PathSink(F take)
        : take_(std::move(take)) {}

    template <typename F>
    requires(std::invocable<F&, std::string&&> && !std::invocable<F&, std::string&&, PathKind>)
        PathSink(F take)
        : take_([take = std::move(take)](std::string&& path, PathKind) mutable {
              take(std::move(path));
          }) {}

    void operator()(std::string&& path, PathKind kind = PathKind::unknown) const {
        take_(std::move(path), kind);
    }
    explicit operator bool() const { return static_cast<bool>(take_); }

private:
    std::function<void(std::string&&, PathKind)> take_;
};

// A sink that appends to `paths`: a ready list is one way of taking the stream.
inline PathSink appendTo(std::vector<std::string>& paths) {
    return [&paths](std::string&& path) { paths.push_back(std::move(path)); };
}

}  // namespace kwelt
