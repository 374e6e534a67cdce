#!/bin/sh
# Fails when a C++ source differs from what clang-format makes of it.
# With --fix, formats them in place instead.
set -eu
cd "$(dirname "$0")/.."
# The samples and test fixtures are counted, not kept: their layout is their content.
files=$(git ls-files '*.cpp' '*.h' | grep -Ev '^(fuzz/corpus|samples|tests/data)/' || true)
if [ "${1:-}" = "--fix" ]; then
  # shellcheck disable=SC2086
  clang-format -i $files
  exit 0
fi
bad=""
for f in $files; do
  if ! clang-format "$f" | cmp -s - "$f"; then bad="$bad $f"; fi
done
if [ -n "$bad" ]; then
  echo "These files are not formatted as .clang-format says:" >&2
  for f in $bad; do echo "  $f" >&2; done
  echo "Fix them with: make format" >&2
  exit 1
fi
