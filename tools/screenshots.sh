#!/bin/sh
# `make screenshots`: draws the windows on a virtual X display (Xvfb) and saves
# them as PNG files in the build folder: the main window on each information
# page, the progress window at 37% and during a run, the About box, the
# results sorted by a header, the result grid's context menu, a stopped run,
# the save dialog in Japanese, the diff pages and the diff's workbook
# rendered by LibreOffice, and the 推移 page over the repository's history.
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
# The diff's workbook as a spreadsheet program shows it: each sheet a page
# of a PDF, each page a PNG (diff-report-1.png, ...).
if [ -f "$OUT/diff-report.xlsx" ] && command -v soffice >/dev/null 2>&1 &&
  command -v pdftoppm >/dev/null 2>&1; then
  HOME="$WORK" soffice --headless --convert-to pdf --outdir "$WORK" "$OUT/diff-report.xlsx" \
    >/dev/null 2>&1 && pdftoppm -png -r 80 "$WORK/diff-report.pdf" "$OUT/diff-report"
fi
echo "Screenshots in $OUT:"
ls "$OUT"
