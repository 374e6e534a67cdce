# Cross build for 64-bit Windows with Debian's mingw-w64 compiler
# (g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread needs).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Tests then run under wine64 through tools/wine-run.sh (see the Makefile's
# `windows` target).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KWELT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KWELT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KWELT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KWELT_MINGW_TRIPLE}-windres)

# The install prefixes of the libraries tools/mingw-deps.sh builds (libgit2,
# libxlsxwriter, Qt), searched before mingw-w64's own folder.
set(CMAKE_FIND_ROOT_PATH ${KWELT_MINGW_DEPS} /usr/${KWELT_MINGW_TRIPLE})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KWELT_MINGW_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++, libgcc or winpthread DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine64, in the Wine session of the build folder
# (tools/wine-session.sh starts it before ctest and stops it after).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
