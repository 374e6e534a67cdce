#!/bin/sh
# `make screenshots`: draws the windows on a virtual X display (Xvfb) and saves
# them as PNG files in the build folder: the main window on each information
# page, the progress window at 37% and during a run, the About box, the
# results sorted by a header, the result grid's context menu, a stopped run
# and the save dialog in Japanese.
set -eu
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
OUT="$BUILD/screenshots"
mkdir -p "$OUT"
# An empty start directory, so no settings file is read or left behind, and
# the repository as the folder the browsing panel shows.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
HOME="$ROOT" LANG=C.UTF-8 xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD/tests/gui/kwelt-screenshots" "$OUT"
echo "Screenshots in $OUT:"
ls "$OUT"
