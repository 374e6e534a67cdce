#!/bin/sh
# Runs every fuzz target for a bounded time and sums up what each did.
#   fuzz/run-fuzz.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
# Each target starts from a copy of its checked-in corpus (fuzz/corpus/NAME),
# grows that copy under BUILD_DIR/fuzz-work/NAME/corpus and saves any failing
# input under BUILD_DIR/fuzz-work/NAME/findings. Exit status 1 when any target
# found something.
set -eu

build=${1:?build folder}
seconds=${2:-60}
shift 2 || true
targets=${*:-"classifier settings masks csv saved_run git_tree_paths cp932_encoder xlsx_cell_text loose_object first_parent_walk history_cache"}
here=$(cd "$(dirname "$0")" && pwd)

found=0
printf '%-11s %12s %10s %8s  %s\n' target executions "exec/s" corpus findings
for name in $targets; do
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/findings"
  cp -n "$here/corpus/$name/"* "$work/corpus/" 2>/dev/null || true
  log="$work/last-run.log"
  # Inputs about as long as each kind of input gets: several 1022-byte reads
  # of a source file; mask lists and names of a few hundred bytes.
  case $name in
    classifier) max_len=8192 ;;
    masks) max_len=512 ;;
    *) max_len=4096 ;;
  esac
  # -timeout: an input that takes this long is an endless loop, not slowness.
  status=0
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=$max_len -print_final_stats=1 -artifact_prefix="$work/findings/" \
    "$work/corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  size=$(ls "$work/corpus" | wc -l)
  findings=$(ls "$work/findings" | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    found=1
    what="$findings saved in $work/findings (log: $log)"
  else
    what="none"
  fi
  printf '%-11s %12s %10s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "$size" "$what"
done
exit $found
