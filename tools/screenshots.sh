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
# The diff's workbook as a spreadsheet program prints it: each sheet's first
# page (diff-report-1.png, ...), each sheet put alone in a copy first so that
# its first page is known.
if [ -f "$OUT/diff-report.xlsx" ] && command -v soffice >/dev/null 2>&1 &&
  command -v pdftoppm >/dev/null 2>&1; then
  /usr/bin/python3 - "$OUT/diff-report.xlsx" "$WORK" <<'PY'
import sys
import openpyxl
source, work = sys.argv[1], sys.argv[2]
names = openpyxl.load_workbook(source).sheetnames
for i, name in enumerate(names, 1):
    book = openpyxl.load_workbook(source)
    for other in names:
        if other != name:
            del book[other]
    book.save(f"{work}/diff-report-{i}.xlsx")
PY
  for f in "$WORK"/diff-report-*.xlsx; do
    HOME="$WORK" soffice --headless --convert-to pdf --outdir "$WORK" "$f" >/dev/null 2>&1 &&
      pdftoppm -png -r 110 -f 1 -l 1 -singlefile "${f%.xlsx}.pdf" "$OUT/$(basename "${f%.xlsx}")" ||
      echo "the workbook's sheet $f was not rendered" >&2
  done
fi
echo "Screenshots in $OUT:"
ls "$OUT"
