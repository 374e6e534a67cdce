/*
 * Takes the time from the environment when its text passes a strict check, else from the system
 * clock. A rejected value still yields a time, so the problem text is the caller's only sign of
 * it.
 */
#include "platform/report_clock.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace kwelt::platform {

std::int64_t reportTime(std::string* problem) {
    if (problem != nullptr) problem->clear();
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        const std::string_view text(fixed);
        // Beyond 2^53 seconds no calendar holds it and a workbook's number
        // loses digits.
        constexpr std::int64_t kMost = std::int64_t{1} << 53;
        std::int64_t seconds = 0;
        // 2^53 is 9007199254740992, 16 digits, and even sixteen nines fit 64 bits, so the sum
        // cannot overflow before the range test.
        bool valid = !text.empty() && text.size() <= 16;
        for (char c : text) {
            if (!valid) break;
            valid = c >= '0' && c <= '9';
            seconds = seconds * 10 + (c - '0');
        }
        if (valid && seconds <= kMost) return seconds;
        if (problem != nullptr)
            *problem = "SOURCE_DATE_EPOCH is not a number of seconds since 1970: '" +
                       std::string(text) + "'; the report is dated by the clock";
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace kwelt::platform
