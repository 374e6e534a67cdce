#!/bin/sh
# The libraries of the Windows build, cross-built with mingw-w64 from Debian's
# own source packages, each once:
#   tools/mingw-deps.sh [PACKAGE...]     (default: every one, in order)
# Packages: libgit2 (over pcre2 and http-parser, linked in statically, which
# Debian's source leaves out), libxlsxwriter, qtbase, qtsvg, qtcharts (qtsvg
# and qtcharts are installed over a copy of the qtbase they were built
# against, so the last Qt one is a whole Qt).
#
# KWELT_MINGW_SOURCE_<package>=FOLDER builds <package> from an unpacked source
# folder instead (for an archive that lacks a package's files); its contents
# are part of the cache key.
#
# Sources come through `apt-get source` with a sources list, lists and state
# folders of our own (the machine's apt configuration is never changed); apt
# checks the archive's signature and the .dsc's checksums. Each build lands in
#   ${KWELT_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kwelt/mingw-w64}/<package>-<version>-<key>
# where <key> is made from the build options, the compiler and what the package
# was built over. It is built in a temporary folder beside it and moved into
# place only when complete, so an interrupted build leaves nothing that a later
# one would take for done. The path of each package's folder is printed on
# standard output, one a line; progress and errors go to standard error. A
# failure names the package and the step and exits non-zero.
# The wall time of each build is kept in its folder (build-seconds).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cache=${KWELT_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kwelt/mingw-w64}
jobs=${JOBS:-$(nproc)}
# Qt's builds take long: they yield to everything else on the machine.
nice_of() { case "$1" in qt*) echo 19 ;; *) echo 10 ;; esac; }
triple=x86_64-w64-mingw32

# Debian 12's versions, pinned: the cache key follows them and a build never
# changes under us when the archive moves on.
V_pcre2=10.42-1
V_httpparser=2.9.4-5
V_libgit2=1.5.1+ds-1+deb12u1
V_libxlsxwriter=1.1.4-2
V_qtbase=6.4.2+dfsg-10
V_qtsvg=6.4.2-2
V_qtcharts=6.4.2-3
S_pcre2=pcre2
S_httpparser=http-parser
S_libgit2=libgit2
S_libxlsxwriter=libxlsxwriter
S_qtbase=qt6-base
S_qtsvg=qt6-svg
S_qtcharts=qt6-charts

# libgit2 reads local repositories only: no transports, no SSH, no HTTPS, no
# threads of its own beyond what Windows gives; its own zlib-free builtins are
# not used (zlib is mingw-w64's, libz-mingw-w64-dev).
O_libgit2="-DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_CLI=OFF -DBUILD_EXAMPLES=OFF -DBUILD_FUZZERS=OFF \
-DUSE_HTTPS=OFF -DUSE_WINHTTP=OFF -DUSE_SSH=OFF -DUSE_NTLMCLIENT=OFF -DUSE_GSSAPI=OFF -DUSE_AUTH_NTLM=OFF -DUSE_AUTH_NEGOTIATE=OFF \
-DUSE_HTTP_PARSER=system -DREGEX_BACKEND=pcre2 -DUSE_SHA1=CollisionDetection -DUSE_BUNDLED_ZLIB=OFF \
-DDEPRECATE_HARD=OFF -DCMAKE_C_FLAGS=-DPCRE2_STATIC -DCMAKE_SHARED_LINKER_FLAGS=-static -DCMAKE_BUILD_TYPE=Release"
O_pcre2="-DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
-DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
-DCMAKE_BUILD_TYPE=Release"
P_libxlsxwriter="utility.c: lxw_tmpfile renamed lxw_tmpfile_unused"
# One C file and no build system for Windows: compiled as a static library.
O_httpparser="-O2 -DHTTP_PARSER_STRICT=0"
# A static library: the program replaces its lxw_tmpfile (so that every
# spool is checked), which a DLL would never call, so the library's own is
# renamed away before the build (P_: changes made to a source, part of the key).
O_libxlsxwriter="-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF \
-DUSE_STANDARD_TMPFILE=OFF -DUSE_OPENSSL_MD5=OFF -DUSE_NO_MD5=OFF -DCMAKE_BUILD_TYPE=Release"
# What the two programs use and nothing else: Core, Gui, Widgets, Concurrent,
# Test (and OpenGL, which Qt Charts links); the windows, offscreen and minimal
# platforms; the bundled third-party libraries (there are none for mingw in
# Debian). Debian's dfsg sources have no wintab (tabletevent), and 6.4.2's
# windows platform does not compile without OpenGL (it stays dynamic).
O_qtbase="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
-DQT_BUILD_BENCHMARKS=OFF -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
-DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
-DFEATURE_tabletevent=OFF -DFEATURE_opengl_dynamic=ON -DFEATURE_direct2d=OFF -DFEATURE_vulkan=OFF \
-DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF \
-DFEATURE_sql=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_sessionmanager=ON \
-DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
-DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF \
-DFEATURE_system_jpeg=OFF -DFEATURE_system_libb2=OFF -DINPUT_opengl=dynamic"
O_qtsvg="-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF"
O_qtcharts="-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF"
# What each is built over (its folder, whose key becomes part of its own).
B_pcre2=
B_httpparser=
B_libgit2=
B_libxlsxwriter=
B_qtbase=
B_qtsvg=qtbase
B_qtcharts=qtsvg
# What each is built against without taking it in (searched, not copied).
U_pcre2=
U_httpparser=
U_libgit2="pcre2 httpparser"
U_libxlsxwriter=
U_qtbase=
U_qtsvg=
U_qtcharts=

step="start"
package="-"
fail() {
  echo "error: mingw-w64 dependency $package: $step failed${1:+: $1}" >&2
  exit 1
}
say() { echo "mingw-deps: $*" >&2; }
value() { eval "printf '%s' \"\${$1_$2:-}\""; }

# ---- sources, through apt with our own configuration ----------------------------
apt_dir="$cache/apt"
apt_options() {
  printf '%s\n' -o "Dir::Etc::SourceList=$apt_dir/sources.list" \
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" -o "Dir::State=$apt_dir/state" \
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" \
    -o "Dir::State::status=$apt_dir/state/status" -o "APT::Sandbox::User=root" \
    -o "Debug::NoLocking=1"
}
apt_updated=""
apt_prepare() {
  [ -n "$apt_updated" ] && return 0
  step="preparing apt's own folders in $apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state" "$apt_dir/lists/partial" \
    "$apt_dir/cache/archives/partial" || fail
  : >"$apt_dir/state/status" || fail
  cat >"$apt_dir/sources.list" <<EOF || fail
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
  step="apt-get update (source lists)"
  # shellcheck disable=SC2046
  apt-get -q $(apt_options) update >&2 || fail
  apt_updated=1
}

# Unpacks the pinned source package into $1 (its patches applied).
fetch_source() {
  source_name=$(value S "$package")
  version=$(value V "$package")
  given=$(value KWELT_MINGW_SOURCE "$package" 2>/dev/null || true)
  if [ -n "$given" ]; then
    step="copying the source folder $given"
    [ -d "$given" ] || fail "no such folder"
    mkdir -p "$1/fetch" && cp -a "$given" "$1/fetch/$package-source" || fail
    src="$1/fetch/$package-source"
    return 0
  fi
  apt_prepare
  step="apt-get source $source_name=$version"
  mkdir -p "$1/fetch" || fail
  # shellcheck disable=SC2046
  (cd "$1/fetch" && apt-get -q $(apt_options) source "$source_name=$version" >&2) || fail
  src=$(find "$1/fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$src" ] || fail "no source folder unpacked"
}

# ---- builds ---------------------------------------------------------------------
compiler_id() {
  ${triple}-g++-posix --version 2>/dev/null | head -n 1
}
# The dependencies' own toolchain (not the project's, whose changes would
# otherwise make every build again): @ROOTS@ becomes the folders searched.
toolchain_text='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH "@ROOTS@")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'
key_of() {
  base_key=""
  for b in $(value B "$1") $(value U "$1"); do
    base_key="$base_key $(folder_of "$b")"
  done
  given=$(value KWELT_MINGW_SOURCE "$1")
  given_key=""
  if [ -n "$given" ] && [ -d "$given" ]; then
    given_key=$(tar -C "$given" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - . | sha256sum)
  fi
  printf '%s\n%s\n%s\n%s\n%s\n' "$(value V "$1")" "$(value O "$1")" "$(compiler_id)" "$base_key$given_key$(value P "$1")" \
    "$toolchain_text" | sha256sum | cut -c1-12
}
folder_of() {
  printf '%s/%s-%s-%s' "$cache" "$1" "$(value V "$1" | tr '+~:' '___')" "$(key_of "$1")"
}

cmake_build() {
  # $1 source folder, $2 build folder, $3 install prefix, $4 the folders
  # searched, then options.
  source_folder=$1 build_folder=$2 prefix=$3 roots=$4
  shift 4
  # Outside the temporary folder, so that a failure's log is kept.
  log="$cache/logs/$(basename "$target").log"
  mkdir -p "$cache/logs" || fail
  step="configure"
  printf '%s\n' "$toolchain_text" | sed "s|@ROOTS@|$roots|" >"$build_folder.toolchain.cmake" || fail
  nice -n "$(nice_of "$package")" cmake -S "$source_folder" -B "$build_folder" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$build_folder.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$log" 2>&1 ||
    fail "see $log"
  step="build"
  nice -n "$(nice_of "$package")" cmake --build "$build_folder" -j "$jobs" >>"$log" 2>&1 || fail "see $log"
  step="install"
  cmake --install "$build_folder" >>"$log" 2>&1 || fail "see $log"
}

build_package() {
  package=$1
  target=$(folder_of "$package")
  if [ -f "$target/complete" ]; then
    printf '%s\n' "$target/prefix"
    return 0
  fi
  base=$(value B "$package")
  base_folder=""
  if [ -n "$base" ]; then
    base_folder=$(build_package "$base") || exit 1
  fi
  roots=""
  for u in $(value U "$package"); do
    roots="$roots;$(build_package "$u")" || exit 1
  done
  step="making the cache folder $cache"
  mkdir -p "$cache" || fail
  [ -w "$cache" ] || fail "not writable"
  work=$(mktemp -d "$target.partial.XXXXXX") || fail
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  # shellcheck disable=SC2064
  trap "rm -rf '$work'; exit 1" INT TERM HUP
  started=$(date +%s)
  say "building $package $(value V "$package") in $work (once; kept in $target)"
  fetch_source "$work"
  prefix="$work/prefix"
  if [ -n "$base_folder" ]; then
    step="copying $base_folder"
    cp -a "$base_folder" "$prefix" || fail
  fi
  mkdir -p "$work/build" "$prefix" || fail
  roots="$prefix$roots;/usr/$triple"
  if [ "$package" = libxlsxwriter ]; then
    step="renaming the library's lxw_tmpfile"
    sed -i 's/^lxw_tmpfile(char \*tmpdir)$/lxw_tmpfile_unused(char *tmpdir)/' "$src/src/utility.c" || fail
    grep -q '^lxw_tmpfile_unused(' "$src/src/utility.c" || fail "its definition was not found"
  fi
  # shellcheck disable=SC2046
  case "$package" in
  qt*) cmake_build "$src" "$work/build/$package" "$prefix" "$roots" $(value O "$package") \
    -DCMAKE_PREFIX_PATH=/ ;;
  httpparser)
    step="build"
    mkdir -p "$prefix/include" "$prefix/lib" || fail
    # shellcheck disable=SC2046
    ${triple}-gcc-posix $(value O "$package") -c "$src/http_parser.c" -o "$work/build/http_parser.o" &&
      ${triple}-ar rcs "$prefix/lib/libhttp_parser.a" "$work/build/http_parser.o" &&
      cp "$src/http_parser.h" "$prefix/include/" || fail
    ;;
  *) cmake_build "$src" "$work/build/$package" "$prefix" "$roots" $(value O "$package") ;;
  esac
  step="keeping the licence texts"
  mkdir -p "$prefix/licenses/$package" || fail
  for f in "$src"/COPYING* "$src"/LICENSE* "$src"/LICENCE* "$src"/License* "$src"/LICENSES/* "$src/debian/copyright"; do
    [ -f "$f" ] && { cp "$f" "$prefix/licenses/$package/" || fail; }
  done
  finished=$(date +%s)
  echo $((finished - started)) >"$work/build-seconds"
  say "$package built in $((finished - started)) s"
  step="moving the build into $target"
  rm -rf "$work/fetch" "$work/build" || fail
  touch "$work/complete" || fail
  # The folder is moved in whole; a rival build that got there first wins.
  if ! mv -T "$work" "$target" 2>/dev/null; then
    [ -f "$target/complete" ] || fail
    rm -rf "$work"
  fi
  trap - EXIT INT TERM HUP
  printf '%s\n' "$target/prefix"
}

[ $# -gt 0 ] || set -- libgit2 libxlsxwriter qtbase qtsvg qtcharts
for p in "$@"; do
  case "$p" in
  pcre2 | httpparser | libgit2 | libxlsxwriter | qtbase | qtsvg | qtcharts) build_package "$p" ;;
  *)
    echo "usage: $0 [pcre2|httpparser|libgit2|libxlsxwriter|qtbase|qtsvg|qtcharts]..." >&2
    exit 2
    ;;
  esac
done
