// The three standard descriptors, made safe to rely on before anything else
// opens a file.
#pragma once

namespace kwelt::platform {

struct StandardDescriptors {
    bool ok = true;          // false: /dev/null could not be put in place
    bool wasClosed[3] = {};  // which of 0, 1, 2 were closed at the call
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program
// started with one of them closed ("2>&-") would otherwise hand that number
// to the next file it opens, and its messages or output would land in that
// file. Call first thing in main(); when the result is not ok, give up at once.
// wasClosed lets a caller that must write to standard output say that it
// was closed rather than write into /dev/null.
StandardDescriptors ensureStandardDescriptors();

}  // namespace kwelt::platform
