// Path texts on Windows: "\" joins, and a drive root ("C:\") is the only
// folder text that ends in one, so the paths below it carry a doubled
// backslash ("C:\\main.c"), as in every path list, table and file of the
// program. "\" may be the second byte of a double-byte character (表 is
// 0x95 0x5C in code page 932), so texts are read a character at a time.
//
// The browsing panel's folder cleaning and mount points belong to the window,
// which is not built for Windows.
#include "platform/paths.h"

#include "platform/code_page.h"

namespace kwelt::platform {

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path;
    joinPathInto(path, folder, name);
    return path;
}

void joinPathInto(std::string& out, std::string_view folder, std::string_view name) {
    out.clear();
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder).append(1, '\\').append(name);
}

bool holdsSeparator(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += characterLength(text, i)) {
        if (text[i] == '\\' || text[i] == '/') return true;
    }
    return false;
}

// The longest path the system's wide-character calls take; the ANSI calls
// stop far earlier, and then say so themselves.
std::size_t pathLimit() { return 32767; }

}  // namespace kwelt::platform
