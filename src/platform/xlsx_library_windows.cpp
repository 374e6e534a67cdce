// libxlsxwriter on Windows: linked into the program rather than loaded. A DLL
// would make its temporary files through its own lxw_tmpfile, never through
// the writer's checked one (xlsx.cpp), since a DLL cannot call back into the
// program that loads it by name; the static library is built with its own
// definition renamed away (tools/mingw-deps.sh), so the writer's is the one.
#include "platform/xlsx_library.h"

namespace kwelt::platform {

const XlsxLibrary* xlsxLibrary(std::string&) {
    static const XlsxLibrary linked = [] {
        XlsxLibrary functions;
#define KWELT_XLSX_LINK(name) functions.name = &::name;
        KWELT_XLSX_FUNCTIONS(KWELT_XLSX_LINK)
#undef KWELT_XLSX_LINK
        return functions;
    }();
    return &linked;
}

}  // namespace kwelt::platform
