#!/bin/sh
# Installs the Debian packages the build, the tests, the window and the
# benchmarks need (with --bench, the benchmarks' too; with --windows, only
# those of the Windows build), but only those that are missing, so a second
# run is quick and needs no network.
set -eu

# Qt Charts (the 推移 page) needs Qt OpenGL's CMake files, which Debian 12's
# qt6-charts-dev does not pull in itself. The window's tests hand events to Qt
# as the desktop does (a close request) through Qt's platform interface, whose
# headers are qt6-base-private-dev's.
PACKAGES="g++ cmake ninja-build make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libxlsxwriter-dev python3-openpyxl libgit2-dev zlib1g-dev git nlohmann-json3-dev \
qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-charts-dev qt6-svg-dev libgl-dev \
libqt6opengl6-dev xvfb xauth x11-utils fonts-ipafont-gothic \
qt6-translations-l10n desktop-file-utils appstream"

if [ "${1:-}" = "--bench" ]; then
  PACKAGES="$PACKAGES hyperfine cloc time xz-utils linux-source libdtl-dev git"
fi
# LibreOffice and poppler render the diff's workbook to PNG for `make screenshots`.
if [ "${1:-}" = "--screenshots" ]; then
  PACKAGES="$PACKAGES libreoffice-calc-nogui poppler-utils"
fi
# The formatter that `make format` and `make check-format` (run by CI) use.
if [ "${1:-}" = "--format" ]; then
  PACKAGES="clang-format"
fi
# libFuzzer comes with clang's runtime libraries; only `make fuzz` needs them.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES="$PACKAGES clang libclang-rt-dev"
fi
# The Windows build (make windows): the mingw-w64 compiler with posix threads,
# GoogleTest's sources to build for it, Wine to run its tests, the locale
# sources from which the tests' ja_JP.UTF-8 locale is generated; for
# tools/mingw-deps.sh, dpkg-source and the archive's keys (apt-get source),
# mingw-w64's zlib, Qt's build tools of the same version (moc, rcc, uic) and
# git and openpyxl (the git tests' repository, workbooks read back).
if [ "${1:-}" = "--windows" ]; then
  PACKAGES="g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev wine64 locales cmake ninja-build make \
dpkg-dev debian-archive-keyring libz-mingw-w64-dev qt6-base-dev-tools git python3-openpyxl"
fi

missing=""
for p in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "Installing missing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "error: packages missing ($missing) and neither root nor sudo is available" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
