// "counted i of n files" on standard error while a long run goes on, for a
// terminal only, at most ten lines a second and none in the first 300 ms.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kwelt::cli {

class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled), start_(Clock::now()) {}

    void update(std::size_t i, std::size_t n);
    void message(const std::string& text);
    // Removes the line shown, so that what follows starts on a clean line.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    bool due();
    void show(const std::string& text);

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace kwelt::cli
