// Mask lists: the text a folder target keeps, such as "*.c;*.cpp;*.h".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwelt {

// Splits a mask list into its masks, in order.
//
// Blanks and control characters (codes 1 to 32) separate masks just as ";"
// does. An item that starts with a double quote runs to the matching closing
// quote, and two double quotes inside it stand for one. Empty items are kept
// ("*.c;;*.h" has three), and a ";" that is the very last character adds one
// more ("*.c;" has two) while "*.c; " has only one. An empty text has none.
//
// Works on bytes: every byte of a multi-byte UTF-8 character is above 127, so
// none of them is ever taken for a separator or a quote. A NUL byte ends the
// text, as it would for the C string it came from.
std::vector<std::string> SplitMaskList(std::string_view maskList);

// Whether any of `masks` (a split mask list) matches the name `name`, as the
// directory search matches names: the browsing file list, tracked files and
// revisions' trees ask this; a folder walk matches mask by mask.
bool matchesAnyMask(const std::vector<std::string>& masks, std::string_view name);

// Every name C and C++ sources and headers commonly go by: the mask list a
// user chooses to miss none of them, and what a run that missed some of them
// tells the user about.
inline constexpr std::string_view kAllCppMasks =
    "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc";

}  // namespace kwelt
