#!/bin/sh
# Runs a Windows program under wine64 as the Windows tests need it: headless,
# quiet, in the project's own Wine prefix, with the Japanese system code page
# (932). The Makefile's `windows` target and ctest (as the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR) call it; tools/wine-session.sh prepares STATE.
#   tools/wine-run.sh STATE PROGRAM.exe [ARGUMENT...]
set -eu
state=$1
shift
WINEPREFIX="$state/prefix"
# Wine takes its code page from LC_ALL: ja_JP gives code page 932, and the
# Linux locale of that name (generated into STATE, not into the system)
# lets it keep Shift-JIS file names as UTF-8 ones on the Linux side.
LOCPATH="$state/locale"
LC_ALL=ja_JP.UTF-8
WINEDEBUG=-all
# No .NET or web engine: neither is used, and Wine would offer to install them.
WINEDLLOVERRIDES="mscoree,mshtml="
# The drive tools/wine-session.sh maps for the tests' drive-root cases.
KWELT_TEST_DRIVE=K:
export WINEPREFIX LOCPATH LC_ALL WINEDEBUG WINEDLLOVERRIDES KWELT_TEST_DRIVE
unset DISPLAY WAYLAND_DISPLAY
exec /usr/lib/wine/wine64 "$@"
