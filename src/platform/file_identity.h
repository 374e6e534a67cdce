// Whether two paths name one file system object (a folder given twice under
// two spellings, or through a link).
#pragma once

namespace kwelt::platform {

// True when both paths can be stat'ed (links followed) and name the same
// object; false otherwise, also when either is missing.
bool sameObject(const char* a, const char* b);

}  // namespace kwelt::platform
