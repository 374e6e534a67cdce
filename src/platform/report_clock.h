// When a report is made. SOURCE_DATE_EPOCH, when set, stands for the clock
// (the reproducible-builds convention), so that a report made twice from the
// same inputs is the same bytes and a test can pin the time a report states.
#pragma once

#include <cstdint>
#include <string>

namespace kwelt::platform {

// Seconds since 1970 (UTC): SOURCE_DATE_EPOCH when it holds a number of
// seconds (decimal digits, at most 2^53), otherwise the system clock. A value
// that is set but no such number is not taken: `problem`, when given, then
// says so (empty otherwise), for a warning.
std::int64_t reportTime(std::string* problem = nullptr);

}  // namespace kwelt::platform
