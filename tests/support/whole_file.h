// Small conveniences of the tests over the programs' own units: a whole file
// written through the safe writer, a text in CP932 through the code page seam.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/output_file.h"

namespace kwelt::test {

// `bytes` as the whole new content of `path`, replaced as the programs replace
// their outputs. False with a reason in *error.
inline bool writeFileSafely(const std::string& path, std::string_view bytes, std::string* error) {
    platform::OutputFile out;
    const bool ok = out.open(path) && out.write(bytes) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

// UTF-8 text in CP932; false when it holds a character CP932 has no code for.
inline bool utf8ToCp932(std::string_view text, std::string& out) {
    return platform::convertText(text, platform::CodePage::utf8, platform::CodePage::cp932, out);
}

}  // namespace kwelt::test
