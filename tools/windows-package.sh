#!/bin/sh
# Makes the Windows zip from a Windows build folder:
#   tools/windows-package.sh BUILD VERSION
# BUILD/kwelt-VERSION-win64.zip holds one folder, kwelt-VERSION-win64, with the
# programs, every DLL they load that is not Windows' own (found from their
# imports, followed through the DLLs taken in; libgit2.dll, which is loaded
# by name when a repository is first read, is taken in by name), README,
# LICENSE and the licence texts of the libraries built in (licenses/). The
# zip is written beside and renamed into place when whole. A DLL that is
# neither Windows' own nor found among the build's and mingw-w64's stops it.
set -eu
build=$(cd "$1" && pwd)
version=$2
here=$(cd "$(dirname "$0")/.." && pwd)
name="kwelt-$version-win64"
objdump=x86_64-w64-mingw32-objdump
work=$(mktemp -d "$build/.package.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM HUP
out="$work/$name"
mkdir -p "$out/licenses"

# Windows' own DLLs (and the API sets): never shipped.
is_system() {
  case "$(printf '%s' "$1" | tr 'A-Z' 'a-z')" in
  kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
    comdlg32.dll | comctl32.dll | msvcrt.dll | ws2_32.dll | rpcrt4.dll | bcrypt.dll | crypt32.dll | \
    secur32.dll | shlwapi.dll | uxtheme.dll | dwmapi.dll | imm32.dll | winmm.dll | version.dll | \
    netapi32.dll | userenv.dll | mpr.dll | setupapi.dll | dwrite.dll | d3d9.dll | d3d11.dll | \
    d3d12.dll | dxgi.dll | dcomp.dll | opengl32.dll | authz.dll | ntdll.dll | wtsapi32.dll | \
    winspool.drv | shcore.dll | api-ms-win-*) return 0 ;;
  esac
  return 1
}

# Where a DLL that is not Windows' own comes from: the build folder, the
# libraries' prefixes (KWELT_MINGW_DEPS, ';'-separated), mingw-w64's runtime.
find_dll() {
  IFS=';'
  for d in "$build" $KWELT_MINGW_DEPS; do
    for f in "$d/$1" "$d/bin/$1"; do
      [ -f "$f" ] && { unset IFS; printf '%s\n' "$f"; return 0; }
    done
  done
  unset IFS
  for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin; do
    [ -f "$d/$1" ] && { printf '%s\n' "$d/$1"; return 0; }
  done
  return 1
}

take_in() {  # $1 a PE file already in the package
  for dll in $($objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'); do
    is_system "$dll" && continue
    [ -f "$out/$dll" ] && continue
    found=$(find_dll "$dll") || { echo "error: $1 needs $dll, which is neither Windows' nor found" >&2; exit 1; }
    cp "$found" "$out/$dll"
    take_in "$out/$dll"
  done
}

for exe in kwelt.exe kwelt-count.exe libgit2.dll; do
  [ -f "$build/$exe" ] || continue
  cp "$build/$exe" "$out/$exe"
  take_in "$out/$exe"
done
[ -f "$out/kwelt-count.exe" ] || { echo "error: no kwelt-count.exe in $build" >&2; exit 1; }

cp "$here/README.md" "$out/README.md"
cp "$here/LICENSE" "$out/LICENSE.txt"
IFS=';'
for d in ${KWELT_MINGW_DEPS:-}; do
  [ -d "$d/licenses" ] && cp -R "$d/licenses/." "$out/licenses/"
done
unset IFS
# zlib, linked in from mingw-w64's package.
[ -f /usr/share/doc/libz-mingw-w64-dev/copyright ] &&
  { mkdir -p "$out/licenses/zlib" && cp /usr/share/doc/libz-mingw-w64-dev/copyright "$out/licenses/zlib/"; }

(cd "$work" && zip -qr -X "$name.zip" "$name")
mv "$work/$name.zip" "$build/$name.zip"
echo "$build/$name.zip"
