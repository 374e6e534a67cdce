// Text from outside (file names, lines of a file, values typed on the command
// line) shown where a control byte would act rather than show: messages on
// standard error, the table format, --explain. One rule for all of them, so
// that a name can neither forge a line nor send a terminal sequence.
#pragma once

#include <string>
#include <string_view>

namespace kwelt {

// `text` as it can be shown on a terminal line: a backslash as \\; a tab,
// line feed, carriage return, form feed and vertical tab as \t, \n, \r, \f,
// \v; any other control byte (C0, DEL, and the C1 controls U+0080-U+009F,
// which some terminals obey like ESC) and every byte that is no part of a
// well-formed character of the system's code page (UTF-8 here, the ANSI code
// page such as CP932 on Windows) as \xNN (upper-case hex). Everything else is kept, so a
// text without such bytes comes back unchanged.
std::string escapeText(std::string_view text);

// Whether escapeText would change `text`.
bool needsEscape(std::string_view text);

}  // namespace kwelt
