#include "platform/xlsx_library.h"

#include "platform/loaded_library.h"

namespace kwelt::platform {

namespace {

using Loaded = LoadedFunctions<XlsxLibrary>;

// The soname of the headers built against, so the functions loaded are the
// ones whose types were compiled in.
Loaded load() {
    Loaded loaded;
    LoadedLibrary library("libxlsxwriter", "KWELT_LIBXLSXWRITER",
                          "libxlsxwriter.so." LXW_SOVERSION);
#define KWELT_XLSX_RESOLVE(name)                                                        \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(library.symbol(#name)); \
    if (loaded.functions.name == nullptr) {                                             \
        loaded.error = library.error();                                                 \
        return loaded;                                                                  \
    }
    KWELT_XLSX_FUNCTIONS(KWELT_XLSX_RESOLVE)
#undef KWELT_XLSX_RESOLVE
    loaded.ok = true;
    return loaded;
}

}  // namespace

const XlsxLibrary* xlsxLibrary(std::string& error) {
    static const Loaded loaded = load();
    return loaded.get(error);
}

}  // namespace kwelt::platform
