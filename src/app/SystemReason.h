// Why the system refused something, in the words the window's error boxes
// use: the common reasons in Japanese, any other in the system's own words.
// Every error box that gives a system reason takes it from here.
#pragma once

#include <string>
#include <string_view>

namespace kwelt {

// The reason for the error number `errorNumber` (errno).
std::string systemReason(int errorNumber);

// The same for a reason already in the system's words (strerror's text, as
// the core's messages end in it); words that are not one of the common
// reasons come back unchanged.
std::string systemReason(std::string_view systemWords);

// The reason a save of `path` failed, from the core's message for it: the
// core names the file itself ("cannot create '<path>': <reason>"), and the
// box names it once, so only the reason is kept. A text that CP932 cannot
// hold is told in Japanese too; other messages come back as they are.
std::string saveFailureReason(std::string_view coreMessage, std::string_view path);

}  // namespace kwelt
