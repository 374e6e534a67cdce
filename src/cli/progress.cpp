/*
 * Keeps one line on standard error that each new text overwrites; due() limits how often, and
 * clear() erases it.
 */
#include "cli/progress.h"

#include <cstdio>

#include "analysis/text_escape.h"
#include "cli/options.h"

namespace kwelt::cli {

void Progress::update(std::size_t i, std::size_t n) {
    if (!due()) return;
    char text[96];
    // The percentage rounds down, 2 of 3 giving 66, and n = 0 gives 0 instead of a division by
    // zero.
    std::snprintf(text, sizeof text, "%zu/%zu files (%zu%%)", i, n, n ? i * 100 / n : 0);
    show(text);
}

void Progress::message(const std::string& text) {
    if (due()) show(text);
}

void Progress::clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

// A true answer also records the time, so ask only when about to show. After clear() the 100 ms
// gap no longer applies.
bool Progress::due() {
    if (!enabled_) return false;
    auto now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(300)) return false;
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return false;
    last_ = now;
    return true;
}

void Progress::show(const std::string& text) {
    shown_ = true;
    std::fprintf(stderr, "\r\033[K%s: %s", kProgram, escapeText(text).c_str());
    std::fflush(stderr);
}

}  // namespace kwelt::cli
