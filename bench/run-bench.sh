#!/bin/sh
# Times kwelt-count beside the floor (find | xargs cat | wc -l over the same
# files), the read limit (kwelt-read-limit: open, read and count line feeds of
# the ready file list, nothing else), `cat FILE | wc -l` on one 2 GiB file, and
# the peers (cloc on a subtree; tokei and scc where installed, else their last
# measured ratio), on the Linux kernel sources and on generated trees, and
# prints every figure with its ratio and the target it answers.
#
#   sh bench/run-bench.sh BUILD_DIR
#
# BUILD_DIR must hold a Release build (kwelt-count, bench/kwelt-expand,
# bench/kwelt-read-limit, bench/kwelt-diff, bench/classifier_bench). Data goes
# to BUILD_DIR/bench-data and is made once: the kernel tarball unpacked, a copy
# of it with 1 % of its files changed (bench/make-changed-copy.sh), a flat
# folder of 100,000 small files, 10,000 folders of one file each, 2,000 folders
# of 100 small files, one 2 GiB file. Raw results (hyperfine JSON and CSV,
# Google Benchmark JSON, the timed rounds) go to BUILD_DIR/bench-results.
#
# Environment: KWELT_BENCH_RUNS (timed runs per command, default 3, after one
# warm-up run), KWELT_BENCH_ROUNDS (rounds of the side-by-side comparisons
# with the read limit and the window, default 5, after one warm-up round),
# KWELT_KERNEL_TARBALL (default /usr/src/linux-source-6.1.tar.xz).
set -eu

die() {
    echo "run-bench: error: $*" >&2
    exit 1
}

[ $# -eq 1 ] || die "usage: sh bench/run-bench.sh BUILD_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || die "build folder '$1' not found (run: make build)"
RUNS=${KWELT_BENCH_RUNS:-3}
case "$RUNS" in '' | *[!0-9]* | 0 | 1) die "KWELT_BENCH_RUNS must be a number of at least 2" ;; esac
ROUNDS=${KWELT_BENCH_ROUNDS:-5}
case "$ROUNDS" in '' | *[!0-9]* | 0 | 1 | 2) die "KWELT_BENCH_ROUNDS must be a number of at least 3" ;; esac
TARBALL=${KWELT_KERNEL_TARBALL:-/usr/src/linux-source-6.1.tar.xz}
MASKS='*.c;*.cpp;*.h'

for tool in hyperfine cloc xz tar awk find xargs wc; do
    command -v "$tool" >/dev/null 2>&1 || die "'$tool' not found (run: sh tools/install-deps.sh --bench)"
done
[ -x /usr/bin/time ] || die "/usr/bin/time not found (Debian package 'time')"
COUNT=$BUILD/kwelt-count
EXPAND=$BUILD/bench/kwelt-expand
CLASSIFIER=$BUILD/bench/classifier_bench
READ_LIMIT=$BUILD/bench/kwelt-read-limit
DIFF=$BUILD/bench/kwelt-diff
for exe in "$COUNT" "$EXPAND" "$CLASSIFIER" "$READ_LIMIT" "$DIFF"; do
    [ -x "$exe" ] || die "$exe not built (needs a build with Google Benchmark: make build)"
done

DATA=$BUILD/bench-data
OUT=$BUILD/bench-results
mkdir -p "$DATA" "$OUT"

# ---- data, made once; each set is built under a temporary name and renamed
# only when complete, so an interrupted run never leaves a half set behind.
KERNEL=$DATA/kernel
if [ ! -d "$KERNEL" ]; then
    [ -f "$TARBALL" ] || die "kernel tarball $TARBALL missing (Debian package 'linux-source')"
    echo "Unpacking $TARBALL into $KERNEL (once)..."
    rm -rf "$KERNEL.tmp"
    mkdir "$KERNEL.tmp"
    tar -xJf "$TARBALL" -C "$KERNEL.tmp"
    top=$(find "$KERNEL.tmp" -mindepth 1 -maxdepth 1 -type d)
    [ -n "$top" ] && [ "$(echo "$top" | wc -l)" -eq 1 ] || die "unexpected layout in $TARBALL"
    mv "$top" "$KERNEL"
    rmdir "$KERNEL.tmp"
fi

# A link put in place of the unpacked tree (one unpacked elsewhere already) is
# followed once here: find does not enter a link given as its start.
KERNEL=$(cd "$KERNEL" && pwd -P)

CHANGED=$DATA/kernel-changed
if [ ! -d "$CHANGED" ]; then
    echo "Copying $KERNEL with 1 % of its files changed (once)..."
    sh "$(dirname "$0")/make-changed-copy.sh" "$KERNEL" "$CHANGED" 1 13 >/dev/null
fi

FLAT=$DATA/flat-100000
if [ ! -d "$FLAT" ]; then
    echo "Generating $FLAT (once)..."
    rm -rf "$FLAT.tmp"
    mkdir "$FLAT.tmp"
    awk -v dir="$FLAT.tmp" 'BEGIN {
        split("c cpp h", ext, " ")
        for (i = 0; i < 100000; i++) {
            f = sprintf("%s/f%06d.%s", dir, i, ext[i % 3 + 1])
            printf "/* generated file %d */\n#include <stdio.h>\n\n", i > f
            for (k = 0; k < i % 7 + 1; k++)
                printf "int f%d_%d(int x)\n{\n\treturn x * %d; // scaled\n}\n\n", i, k, k > f
            close(f)
        }
    }'
    mv "$FLAT.tmp" "$FLAT"
fi

NESTED=$DATA/nested-10000
if [ ! -d "$NESTED" ]; then
    echo "Generating $NESTED (once)..."
    rm -rf "$NESTED.tmp"
    mkdir "$NESTED.tmp"
    awk -v dir="$NESTED.tmp" 'BEGIN { for (i = 0; i < 10000; i++) printf "%s/d%05d\n", dir, i }' |
        xargs mkdir
    awk -v dir="$NESTED.tmp" 'BEGIN {
        for (i = 0; i < 10000; i++) {
            f = sprintf("%s/d%05d/main.c", dir, i)
            printf "#include \"d%05d.h\"\n\nint main(void)\n{\n\treturn %d; /* exit code */\n}\n", i, i % 128 > f
            close(f)
        }
    }'
    mv "$NESTED.tmp" "$NESTED"
fi

TREE=$DATA/tree-200000
if [ ! -d "$TREE" ]; then
    echo "Generating $TREE (once): 2,000 folders of 100 small files..."
    rm -rf "$TREE.tmp"
    mkdir "$TREE.tmp"
    awk -v dir="$TREE.tmp" 'BEGIN { for (d = 0; d < 2000; d++) printf "%s/d%04d\n", dir, d }' |
        xargs mkdir
    awk -v dir="$TREE.tmp" 'BEGIN {
        split("c cpp h", ext, " ")
        for (n = 0; n < 200000; n++) {
            f = sprintf("%s/d%04d/f%02d.%s", dir, int(n / 100), n % 100, ext[n % 3 + 1])
            printf "/* generated file %d */\n#include <stdio.h>\n\n", n > f
            for (k = 0; k < n % 7 + 1; k++)
                printf "int f%d_%d(int x)\n{\n\treturn x * %d; // scaled\n}\n\n", n, k, k > f
            close(f)
        }
    }'
    mv "$TREE.tmp" "$TREE"
fi

BIG=$DATA/big-2GiB
if [ ! -d "$BIG" ]; then
    echo "Generating $BIG (once): 2 GiB of the kernel's C text..."
    rm -rf "$BIG.tmp"
    mkdir "$BIG.tmp"
    find "$KERNEL/kernel" -type f -name '*.c' -print0 | sort -z | xargs -0 cat >"$BIG.tmp/chunk"
    [ -s "$BIG.tmp/chunk" ] || die "no C files under $KERNEL/kernel"
    # cat fails with a broken pipe once head has its 2 GiB, which ends the loop.
    { while cat "$BIG.tmp/chunk" 2>/dev/null; do :; done; } | head -c 2147483648 >"$BIG.tmp/big.c"
    rm "$BIG.tmp/chunk"
    [ "$(wc -c <"$BIG.tmp/big.c")" -eq 2147483648 ] || die "could not write the 2 GiB file"
    mv "$BIG.tmp" "$BIG"
fi

# ---- measuring ------------------------------------------------------------------
q() { printf "'%s'" "$1"; }  # single-quotes a path for the commands hyperfine runs
floorCmd() {
    echo "find $(q "$1") -type f \\( -iname '*.c' -o -iname '*.cpp' -o -iname '*.h' \\) -print0 | xargs -0 cat | wc -l"
}
countCmd() { echo "$(q "$COUNT") $2 -r -m '$MASKS' $(q "$1") -o /dev/null"; }

# median NAME CSV: hyperfine's median wall time (s) of the command named NAME.
median() {
    awk -F, -v name="$1" 'NR > 1 && $1 == name { print $4; found = 1 } END { if (!found) exit 1 }' "$2" ||
        die "no result for '$1' in $2"
}

# timeCorpus LABEL DIR: floor, all cores and one core over one folder target.
timeCorpus() {
    echo "== $1: floor, kwelt-count (all cores), kwelt-count -j 1; $RUNS runs each after a warm-up"
    hyperfine --warmup 1 --runs "$RUNS" --style basic \
        --export-json "$OUT/$1.json" --export-csv "$OUT/$1.csv" \
        -n floor "$(floorCmd "$2")" \
        -n kwelt "$(countCmd "$2" "")" \
        -n kwelt-j1 "$(countCmd "$2" "-j 1")" >"$OUT/$1.log" 2>&1 ||
        die "hyperfine failed on $1; see $OUT/$1.log"
}

# peakKiB CMD...: peak resident set of one run, in KiB.
peakKiB() {
    /usr/bin/time -f %M -o "$OUT/time.out" "$@" >/dev/null 2>"$OUT/time.err" ||
        die "'$*' failed: $(cat "$OUT/time.err")"
    tail -n 1 "$OUT/time.out"
}

# rounds LABEL NAME CMD [NAME CMD]...: every command once a round, KWELT_BENCH_ROUNDS
# rounds after a warm-up round, the order turned by one command each round, so
# that load from elsewhere on a shared machine falls on all of them alike.
# Writes "NAME WALL CPU" a timed run to OUT/LABEL.runs (seconds; CPU is user +
# system of the command and its children). A NAME that starts with "=" takes
# its wall time from the first word the command prints (a program that times
# only its own part), and the "=" is dropped.
rounds() {
    label=$1
    shift
    runs=$OUT/$label.runs
    : >"$runs"
    round=0
    while [ "$round" -le "$ROUNDS" ]; do
        k=0
        while [ "$k" -lt $# ]; do
            name=$1 cmd=$2
            shift 2
            set -- "$@" "$name" "$cmd"
            k=$((k + 2))
            # The shell execs the command, so that time measures it and no shell.
            /usr/bin/time -f '%e %U %S' -o "$OUT/rounds.time" sh -c "exec $cmd" \
                >"$OUT/rounds.out" 2>"$OUT/rounds.err" ||
                die "'$cmd' failed: $(tail -n 3 "$OUT/rounds.err")"
            [ "$round" -eq 0 ] && continue
            case "$name" in
                =*) wall=$(awk 'NR == 1 { print $1 }' "$OUT/rounds.out") name=${name#=} ;;
                *) wall=$(awk 'END { print $1 }' "$OUT/rounds.time") ;;
            esac
            awk -v n="$name" -v w="$wall" 'END { printf "%s %s %.2f\n", n, w, $2 + $3 }' \
                "$OUT/rounds.time" >>"$runs"
        done
        name=$1 cmd=$2
        shift 2
        set -- "$@" "$name" "$cmd"
        round=$((round + 1))
    done
}

# roundFigures LABEL: "round LABEL NAME WALL CPU", medians over the rounds.
roundFigures() {
    sort -k1,1 -k2,2g "$OUT/$1.runs" | awk -v label="$1" '
        { n = $1; w[n, ++c[n]] = $2; if (!(n in seen)) { seen[n] = 1; names[++k] = n } }
        { cpu[n, c[n]] = $3 }
        END {
            for (i = 1; i <= k; i++) {
                n = names[i]; m = int((c[n] + 1) / 2)
                # wall times are sorted; the CPU times are sorted here on their own
                for (a = 1; a <= c[n]; a++) s[a] = cpu[n, a]
                for (a = 2; a <= c[n]; a++) for (b = a; b > 1 && s[b - 1] > s[b]; b--) {
                    t = s[b]; s[b] = s[b - 1]; s[b - 1] = t }
                print "round", label, n, w[n, m], s[m]
            }
        }'
}

STARTED=$(date +%s)
echo "kwelt benchmarks: $(nproc) cores, $(uname -r), results in $OUT"
timeCorpus kernel "$KERNEL"
timeCorpus flat-100000 "$FLAT"
timeCorpus nested-10000 "$NESTED"
timeCorpus big-2GiB "$BIG"

# cloc needs minutes for the whole kernel, so it counts one subtree, once,
# beside the floor and kwelt-count over the same subtree.
CLOC_DIR=$KERNEL/fs
echo "== cloc on $CLOC_DIR (one run) beside floor and kwelt-count"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$OUT/kernel-fs.json" \
    --export-csv "$OUT/kernel-fs.csv" -n floor "$(floorCmd "$CLOC_DIR")" \
    -n kwelt "$(countCmd "$CLOC_DIR" "")" >"$OUT/kernel-fs.log" 2>&1 ||
    die "hyperfine failed on $CLOC_DIR; see $OUT/kernel-fs.log"
hyperfine --runs 1 --style basic --export-csv "$OUT/cloc.csv" --export-json "$OUT/cloc.json" \
    -n cloc "cloc --quiet $(q "$CLOC_DIR")" >"$OUT/cloc.log" 2>&1 ||
    die "cloc failed; see $OUT/cloc.log"

echo "== diff of the kernel against its changed copy, beside counting both trees"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$OUT/diff.json" \
    --export-csv "$OUT/diff.csv" \
    -n count-both "$(q "$COUNT") -r -m '$MASKS' $(q "$KERNEL") $(q "$CHANGED") -o /dev/null" \
    -n kwelt-diff "$(q "$DIFF") -m '$MASKS' $(q "$KERNEL") $(q "$CHANGED")" \
    -n kwelt-diff-fs "$(q "$DIFF") -m '$MASKS' $(q "$KERNEL/fs") $(q "$CHANGED/fs")" \
    >"$OUT/diff.log" 2>&1 || die "hyperfine failed on the diff; see $OUT/diff.log"
# cloc --diff needs close to a minute for fs/ alone, so it runs once, on fs/.
hyperfine --runs 1 --style basic --export-csv "$OUT/cloc-diff.csv" \
    -n cloc-diff "cloc --quiet --diff $(q "$KERNEL/fs") $(q "$CHANGED/fs")" >"$OUT/cloc-diff.log" 2>&1 ||
    die "cloc --diff failed; see $OUT/cloc-diff.log"

echo "== folder expansion: kwelt-expand vs find"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$OUT/expand.json" \
    --export-csv "$OUT/expand.csv" \
    -n find "find $(q "$KERNEL") -type f >/dev/null" \
    -n kwelt-expand "$(q "$EXPAND") -r -m '$MASKS' $(q "$KERNEL")" \
    -n find-flat "find $(q "$FLAT") -type f >/dev/null" \
    -n kwelt-expand-flat "$(q "$EXPAND") -r -m '$MASKS' $(q "$FLAT")" \
    -n find-nested "find $(q "$NESTED") -type f >/dev/null" \
    -n kwelt-expand-nested "$(q "$EXPAND") -r -m '$MASKS' $(q "$NESTED")" \
    >"$OUT/expand.log" 2>&1 || die "hyperfine failed on expansion; see $OUT/expand.log"

# The ready lists the read limit reads: the very paths kwelt-count expands.
"$EXPAND" -r -p -m "$MASKS" "$KERNEL" >"$DATA/kernel.list"
"$EXPAND" -r -p -m "$MASKS" "$TREE" >"$DATA/tree-200000.list"
echo "== kernel: read limit (ready list), walk, kwelt-count; all cores and one; $ROUNDS rounds"
rounds speed-kernel \
    limit "$(q "$READ_LIMIT") $(q "$DATA/kernel.list")" \
    limit-j1 "$(q "$READ_LIMIT") -j 1 $(q "$DATA/kernel.list")" \
    walk "$(q "$EXPAND") -r -m '$MASKS' $(q "$KERNEL")" \
    kwelt "$(countCmd "$KERNEL" "")" \
    kwelt-j1 "$(countCmd "$KERNEL" "-j 1")"
echo "== 2 GiB file: cat | wc -l, kwelt-count (all cores, in pieces) and -j 1; $ROUNDS rounds"
rounds speed-big \
    floor "cat $(q "$BIG/big.c") | wc -l" \
    kwelt "$(q "$COUNT") $(q "$BIG/big.c") -o /dev/null" \
    kwelt-j1 "$(q "$COUNT") -j 1 $(q "$BIG/big.c") -o /dev/null"
# The peers over the kernel tree's C and C++ files, where they are installed
# (tokei and scc are not packaged for Debian 12: bench/build-peers.sh builds
# them offline into KWELT_PEERS_DIR; cloc is, but needs minutes here and
# counts fs/ above); their last measured ratios stand in for those missing.
# Both follow .gitignore files by default, and Debian's kernel tree ignores
# everything but debian/ at its top: they are told not to, and to take the
# three suffixes kwelt-count takes.
PEERS_DIR=${KWELT_PEERS_DIR:-$DATA/peers}
peerCommand() {
    for dir in "$PEERS_DIR" "$PEERS_DIR/bin"; do
        [ -x "$dir/$1" ] && { echo "$dir/$1"; return 0; }
    done
    command -v "$1" 2>/dev/null
}
PEERS=""
TOKEI=$(peerCommand tokei) && PEERS="$PEERS tokei"
SCC=$(peerCommand scc) && PEERS="$PEERS scc"
if [ -n "$PEERS" ]; then
    echo "== peers on the kernel tree's C and C++ files:$PEERS beside kwelt-count; $ROUNDS rounds"
    set -- kwelt "$(countCmd "$KERNEL" "")"
    case "$PEERS" in *tokei*)
        set -- "$@" tokei "$(q "$TOKEI") --no-ignore -t 'C,C Header,C++' $(q "$KERNEL")" ;; esac
    case "$PEERS" in *scc*)
        set -- "$@" scc "$(q "$SCC") --no-gitignore --no-ignore --include-ext c,cpp,h $(q "$KERNEL")" ;; esac
    rounds speed-peers "$@"
fi
echo "== tree-200000: read limit (ready list), walk, kwelt-count; $ROUNDS rounds"
rounds speed-tree \
    limit "$(q "$READ_LIMIT") $(q "$DATA/tree-200000.list")" \
    walk "$(q "$EXPAND") -r -m '$MASKS' $(q "$TREE")" \
    kwelt "$(countCmd "$TREE" "")"

echo "== peak memory"
MEM_KERNEL=$(peakKiB "$COUNT" -r -m "$MASKS" "$KERNEL" -o /dev/null)
MEM_TREE=$(peakKiB "$COUNT" -r -m "$MASKS" "$TREE" -o /dev/null)
MEM_BIG=$(peakKiB "$COUNT" "$BIG/big.c" -o /dev/null)
MEM_DIFF=$(peakKiB "$DIFF" -m "$MASKS" "$KERNEL" "$CHANGED")
# rowsKiB LIST: what the path list of LIST holds, then what its rows hold, in
# KiB. Per path a std::string (32 bytes, up to twice over while the vector
# grows) and, for paths past the 15 bytes kept inline, a heap block of the
# text, its NUL and malloc's 16-byte overhead. A row adds its counts and
# status (48 bytes) and a byte of progress, each up to twice over as well.
rowsKiB() {
    awk '{ n++; l = length($0); if (l > 15) b += int((l + 1 + 16 + 15) / 16) * 16 }
         END { printf "%d %d", (n * 64 + b) / 1024, (n * (64 + 96 + 2) + b) / 1024 }' "$1"
}
set -- $(rowsKiB "$DATA/kernel.list")
PATHS_KIB=$1
set -- $(rowsKiB "$DATA/tree-200000.list")
ROWS_TREE_KIB=$2

echo "== a diff's jobs under the memory budget (every allocation counted)"
"$BUILD/bench/kwelt-diff-memory" | tee "$OUT/diff-memory.txt"

echo "== classifier alone (Google Benchmark, one core, median of 3)"
KWELT_BENCH_C_DIR=$KERNEL "$CLASSIFIER" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 \
    --benchmark_out="$OUT/classifier.json" --benchmark_out_format=json \
    >"$OUT/classifier.log" 2>&1 || die "classifier_bench failed; see $OUT/classifier.log"
# "name": "BM_RealC_median", ... "bytes_per_second": 1.2e+09,  -> RealC 1.2e+09
awk -F'"' '/^ *"name":/ { name = $4 }
    /"bytes_per_second":/ && name ~ /_median$/ {
        v = $3; gsub(/[:, ]/, "", v); sub(/^BM_/, "", name); sub(/_median$/, "", name)
        print name, v }' "$OUT/classifier.json" >"$OUT/classifier.txt"
[ -s "$OUT/classifier.txt" ] || die "no classifier medians in $OUT/classifier.json"

WINDOW=$BUILD/bench/kwelt-window-bench
if [ -x "$WINDOW" ]; then
    echo "== the window: folder run over the kernel tree beside kwelt-count, offscreen; $ROUNDS rounds"
    WINDOW_DIR=$(mktemp -d)
    # In a folder of its own, so that its settings file lands nowhere else; the
    # window's time is its own (click to filled table, median of 3 in one
    # process), kwelt-count's the whole process.
    rounds speed-window \
        =window "env -C $(q "$WINDOW_DIR") $(q "$WINDOW") $(q "$KERNEL") 3" \
        kwelt "$(countCmd "$KERNEL" "")"
    rm -rf "$WINDOW_DIR"
fi

# ---- the table ---------------------------------------------------------------------
{
    for c in kernel flat-100000 nested-10000 big-2GiB; do
        echo "time $c floor $(median floor "$OUT/$c.csv")"
        echo "time $c kwelt $(median kwelt "$OUT/$c.csv")"
        echo "time $c kwelt-j1 $(median kwelt-j1 "$OUT/$c.csv")"
    done
    echo "time fs floor $(median floor "$OUT/kernel-fs.csv")"
    echo "time fs kwelt $(median kwelt "$OUT/kernel-fs.csv")"
    echo "time fs cloc $(median cloc "$OUT/cloc.csv")"
    for n in find kwelt-expand find-flat kwelt-expand-flat find-nested kwelt-expand-nested; do
        echo "time expand $n $(median "$n" "$OUT/expand.csv")"
    done
    for n in count-both kwelt-diff kwelt-diff-fs; do
        echo "time diff $n $(median "$n" "$OUT/diff.csv")"
    done
    echo "time diff cloc-diff-fs $(median cloc-diff "$OUT/cloc-diff.csv")"
    roundFigures speed-kernel
    roundFigures speed-tree
    roundFigures speed-big
    [ -f "$OUT/speed-peers.runs" ] && [ -n "$PEERS" ] && roundFigures speed-peers
    [ -f "$OUT/speed-window.runs" ] && roundFigures speed-window
    echo "mem kernel $MEM_KERNEL $PATHS_KIB"
    echo "mem tree $MEM_TREE $ROWS_TREE_KIB"
    echo "mem big $MEM_BIG"
    echo "mem diff $MEM_DIFF"
    awk '{ print "gbs", $1, $2 }' "$OUT/classifier.txt"
} >"$OUT/figures.txt"
awk '($1 == "time" && NF < 4) || ($1 == "mem" && NF < 3) || ($1 == "round" && NF < 5) { bad = 1 }
     END { exit bad }' \
    "$OUT/figures.txt" || die "a figure is missing; see $OUT/figures.txt and the logs beside it"

awk -v ncpu="$(nproc)" '
function verdict(ok) { if (ok) { pass++; return "PASS" } miss++; return "MISS" }
function row(what, value, ratio, target, v) {
    printf "| %-50s | %12s | %8s | %-18s | %-4s |\n", what, value, ratio, target, v
}
function sec(x) { return sprintf("%.3f s", x) }
$1 == "time" { t[$2 "/" $3] = $4 }
$1 == "round" { rw[$2 "/" $3] = $4; rc[$2 "/" $3] = $5 }
$1 == "mem" { mem[$2] = $3; if ($4 != "") extra[$2] = $4 }
$1 == "gbs" { gbs[$2] = $3; order[++ng] = $2 }
END {
    printf "\n| %-50s | %12s | %8s | %-18s | %-4s |\n", "figure", "value", "ratio", "target", ""
    print "|----------------------------------------------------|--------------|----------|--------------------|------|"
    split("kernel flat-100000 nested-10000 big-2GiB", corpora, " ")
    for (i = 1; i <= 4; i++) {
        c = corpora[i]; f = t[c "/floor"]; main = (c == "kernel")
        row(c ": floor (find, xargs cat, wc -l)", sec(f), "1.00", "", "")
        r = t[c "/kwelt"] / f
        row(c ": kwelt-count, " ncpu " cores", sec(t[c "/kwelt"]), sprintf("%.2f", r),
            "(2) <= 0.50", main ? verdict(r <= 0.5) : "info")
        r = t[c "/kwelt-j1"] / f
        row(c ": kwelt-count -j 1", sec(t[c "/kwelt-j1"]), sprintf("%.2f", r),
            "(3) <= 0.80", main ? verdict(r <= 0.8) : "info")
    }
    f = t["fs/floor"]
    row("kernel fs/: floor", sec(f), "1.00", "", "")
    row("kernel fs/: kwelt-count", sec(t["fs/kwelt"]), sprintf("%.2f", t["fs/kwelt"] / f), "", "info")
    row("kernel fs/: cloc --quiet (one run)", sec(t["fs/cloc"]), sprintf("%.2f", t["fs/cloc"] / f), "", "info")

    # Against the read limit, side by side in rounds (medians; CPU = user + system).
    k = "speed-kernel/"
    lim = rw[k "limit"]
    row("kernel: read limit, ready list, " ncpu " threads", sec(lim), "1.00", "", "")
    r = rw[k "kwelt"] / lim
    row("kernel: kwelt-count -r, " ncpu " cores", sec(rw[k "kwelt"]), sprintf("%.2f", r),
        "(9) <= 1.20", verdict(r <= 1.2))
    row("kernel: CPU time, kwelt-count / read limit", sprintf("%.2f / %.2f s", rc[k "kwelt"], rc[k "limit"]),
        sprintf("%.2f", rc[k "kwelt"] / rc[k "limit"]), "", "info")
    base = rw[k "walk"] + rw[k "limit-j1"]
    row("kernel: walk alone (kwelt-expand -r)", sec(rw[k "walk"]), "", "", "")
    row("kernel: read limit, 1 thread", sec(rw[k "limit-j1"]), "", "", "")
    row("kernel: walk + read limit, 1 thread", sec(base), "1.00", "", "")
    r = rw[k "kwelt-j1"] / base
    row("kernel: kwelt-count -r -j 1", sec(rw[k "kwelt-j1"]), sprintf("%.2f", r), "(10) <= 1.20",
        verdict(r <= 1.2))
    k = "speed-tree/"
    lim = rw[k "limit"]
    row("tree-200000: read limit, ready list, " ncpu " threads", sec(lim), "1.00", "", "")
    row("tree-200000: walk alone (kwelt-expand -r)", sec(rw[k "walk"]), sprintf("%.2f", rw[k "walk"] / lim), "", "info")
    r = rw[k "kwelt"] / lim
    row("tree-200000: kwelt-count -r, " ncpu " cores", sec(rw[k "kwelt"]), sprintf("%.2f", r),
        "(11) <= 1.30", verdict(r <= 1.3))
    row("tree-200000: CPU time, kwelt-count / read limit", sprintf("%.2f / %.2f s", rc[k "kwelt"], rc[k "limit"]),
        sprintf("%.2f", rc[k "kwelt"] / rc[k "limit"]), "", "info")

    k = "speed-big/"
    lim = rw[k "floor"]
    row("2 GiB file: cat FILE, piped to wc -l", sec(lim), "1.00", "", "")
    r = rw[k "kwelt"] / lim
    row("2 GiB file: kwelt-count, " ncpu " cores (pieces)", sec(rw[k "kwelt"]), sprintf("%.2f", r),
        "(13) <= 1.10", verdict(r <= 1.1))
    row("2 GiB file: kwelt-count -j 1 (one go)", sec(rw[k "kwelt-j1"]),
        sprintf("%.2f", rw[k "kwelt-j1"] / lim), "", "info")
    row("2 GiB file: CPU time, kwelt-count / cat and wc", sprintf("%.2f / %.2f s", rc[k "kwelt"], rc[k "floor"]),
        sprintf("%.2f", rc[k "kwelt"] / rc[k "floor"]), "", "info")

    # Peers: kwelt-count at least 5 times as fast as the fastest of them. Those
    # not installed keep the ratio last measured (issue 24: 24,838 C/C++ files,
    # 306 MB, warm cache, 2 cores: kwelt-count 0.42 s, tokei 1.41 s, scc 1.62 s).
    fastest = 0
    split("tokei scc", peers, " ")
    for (i = 1; i <= 2; i++) {
        n = peers[i]
        if (("speed-peers/" n) in rw) {
            r = rw["speed-peers/" n] / rw["speed-peers/kwelt"]
            row("kernel: " n " / kwelt-count (this run)", sec(rw["speed-peers/" n]), sprintf("%.2f", r), "", "info")
        } else {
            r = (n == "tokei") ? 1.41 / 0.42 : 1.62 / 0.42
            row("peers: " n " / kwelt-count, last measured", "not here", sprintf("%.2f", r), "", "info")
        }
        if (fastest == 0 || r < fastest) fastest = r
    }
    r = t["fs/cloc"] / t["fs/kwelt"]
    row("kernel fs/: cloc / kwelt-count (this run)", sec(t["fs/cloc"]), sprintf("%.1f", r), "", "info")
    if (r < fastest) fastest = r
    row("peers: the fastest / kwelt-count", "", sprintf("%.2f", fastest), "(14) >= 5.00", verdict(fastest >= 5))

    row("peak memory, kernel tree", sprintf("%.1f MiB", mem["kernel"] / 1024), "", "(4) <= 10 MiB",
        verdict(mem["kernel"] <= 10 * 1024))
    limit = mem["big"] + extra["tree"]
    row("peak memory, tree-200000", sprintf("%.1f MiB", mem["tree"] / 1024), "",
        sprintf("(12) <= %.1f MiB", limit / 1024), verdict(mem["tree"] <= limit))
    row("peak memory, 2 GiB file", sprintf("%.1f MiB", mem["big"] / 1024), "", "(4) <= 16 MiB",
        verdict(mem["big"] <= 16 * 1024))
    base = gbs["RealC"]
    row("classifier, real C (kernel .c files)", sprintf("%.2f GB/s", base / 1e9), "1.00",
        "(5) >= 4 GB/s", verdict(base >= 4e9))
    for (i = 1; i <= ng; i++) {
        n = order[i]
        if (n == "RealC") continue
        r = base / gbs[n]  # how many times slower than real C
        # RealC/<path>: real C once on each path the processor has, for comparison.
        info = (n == "EmptyLines" || n == "RealCObserved" || n ~ /^RealC\//)
        # Hard inputs keep an absolute floor: a third of the 1 GB/s real C had
        # before the bitmap classifier, so no input got slower than it was
        # allowed to be while real C grew several times faster.
        row("classifier, " n, sprintf("%.2f GB/s", gbs[n] / 1e9), sprintf("%.2fx", r),
            info ? "" : "(5) >= 0.33 GB/s", info ? "info" : verdict(gbs[n] >= 0.33e9))
    }
    f = t["expand/find"]
    row("expansion, kernel: find -type f", sec(f), "1.00", "", "")
    r = t["expand/kwelt-expand"] / f
    row("expansion, kernel: kwelt-expand -r", sec(t["expand/kwelt-expand"]), sprintf("%.2f", r),
        "(6) <= 1.50", verdict(r <= 1.5))
    row("expansion, flat: kwelt-expand / find", sec(t["expand/kwelt-expand-flat"]),
        sprintf("%.2f", t["expand/kwelt-expand-flat"] / t["expand/find-flat"]), "", "info")
    row("expansion, nested: kwelt-expand / find", sec(t["expand/kwelt-expand-nested"]),
        sprintf("%.2f", t["expand/kwelt-expand-nested"] / t["expand/find-nested"]), "", "info")
    f = t["diff/count-both"]
    row("diff pair: kwelt-count, both trees", sec(f), "1.00", "", "")
    r = t["diff/kwelt-diff"] / f
    row("diff pair: kwelt-diff, kernel vs 1 % changed", sec(t["diff/kwelt-diff"]), sprintf("%.2f", r),
        "(8) <= 2.00", verdict(r <= 2))
    f = t["diff/kwelt-diff-fs"]
    row("diff pair, fs/: kwelt-diff", sec(f), "1.00", "", "")
    row("diff pair, fs/: cloc --diff (one run)", sec(t["diff/cloc-diff-fs"]),
        sprintf("%.1f", t["diff/cloc-diff-fs"] / f), "", "info")
    row("peak memory, kwelt-diff on the kernel pair", sprintf("%.1f MiB", mem["diff"] / 1024), "", "", "info")
    if (("speed-window/window") in rw) {
        r = rw["speed-window/window"] / rw["speed-window/kwelt"]
        row("kernel: kwelt-count (beside the window)", sec(rw["speed-window/kwelt"]), "1.00", "", "")
        row("kernel: the window, click to filled table", sec(rw["speed-window/window"]),
            sprintf("%.2f", r), "(7) <= 1.10", verdict(r <= 1.1))
    } else {
        row("kernel: the window, click to filled table", "skipped", "", "(7) <= 1.10", "n/a")
    }
    printf "\nTargets: %d met, %d missed. Times are medians, warm cache: hyperfine for the\n", pass, miss
    print "floor rows; rounds of every command in turn for the read-limit and window rows, so"
    print "that their ratios come from the same moments. Memory allowance on tree-200000:"
    printf "the one-file peak plus %.1f MiB for its rows (paths, counts, status).\n", extra["tree"] / 1024
    if (!(("speed-window/window") in rw)) print "(7) is skipped: the window is not built here."
}' "$OUT/figures.txt" | tee "$OUT/summary.md"
echo "Benchmarks took $(($(date +%s) - STARTED)) s; raw results in $OUT"
