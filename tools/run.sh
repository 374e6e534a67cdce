#!/bin/sh
# `make run`: starts the window when there is a display to show it on;
# otherwise counts the bundled sample sources with kwelt-count and says why.
set -eu
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$BUILD/kwelt" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$BUILD/kwelt"
fi
if [ -x "$BUILD/kwelt" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open."
else
  echo "The window (kwelt) is not built here."
fi
echo "Counting the sample sources in samples/ with kwelt-count instead:"
echo
exec "$BUILD/kwelt-count" --format table -r "$ROOT/samples"
