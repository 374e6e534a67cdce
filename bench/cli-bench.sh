#!/bin/sh
# kwelt-count's defaults and --git beside what they replace, on the kernel
# tree that run-bench.sh unpacks, each pair side by side in one hyperfine run:
#
#  - the default mask list (13 masks, subfolders searched) against the explicit
#    "-r -m '*.c;*.cpp;*.h'" of earlier versions; target: at most 5 % slower;
#  - --git over a git repository of the tree against
#    "git ls-files | kwelt-count --files-from -" (all tracked files, as typed)
#    and the same with the mask list as git pathspecs (the same files as
#    --git); target: no slower.
#
#   sh bench/cli-bench.sh BUILD_DIR        (after sh bench/run-bench.sh BUILD_DIR)
#
# The repository is a hard-linked copy of the tree with a .git of its own,
# made once in BUILD_DIR/bench-data/kernel-git. Results go to
# BUILD_DIR/bench-results/cli-*.{json,csv,log}.
set -eu

die() {
    echo "cli-bench: error: $*" >&2
    exit 1
}

[ $# -eq 1 ] || die "usage: sh bench/cli-bench.sh BUILD_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || die "build folder '$1' not found"
RUNS=${KWELT_BENCH_RUNS:-3}
COUNT=$BUILD/kwelt-count
KERNEL=$BUILD/bench-data/kernel
REPO=$BUILD/bench-data/kernel-git
OUT=$BUILD/bench-results
for tool in hyperfine git; do
    command -v "$tool" >/dev/null 2>&1 || die "'$tool' not found (run: sh tools/install-deps.sh --bench)"
done
[ -x "$COUNT" ] || die "$COUNT not built"
[ -d "$KERNEL" ] || die "$KERNEL missing (run: sh bench/run-bench.sh $1)"
mkdir -p "$OUT"

if [ ! -d "$REPO/.git" ]; then
    echo "Making a git repository of the kernel tree in $REPO (once)..."
    rm -rf "$REPO.tmp"
    cp -al "$KERNEL" "$REPO.tmp"
    git -C "$REPO.tmp" init -q
    # Debian's tarball ignores everything ("/*" in .gitignore): add by force.
    git -C "$REPO.tmp" add -f -A .
    mv "$REPO.tmp" "$REPO"
fi

q() { printf "'%s'" "$1"; }
MASKS='*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc'
PATHSPECS=$(echo "$MASKS" | tr ';' '\n' | sed "s/.*/'&'/" | tr '\n' ' ')

run() {  # NAME, then hyperfine's -n NAME COMMAND pairs
    name=$1
    shift
    hyperfine --warmup 1 --runs "$RUNS" --style basic \
        --export-json "$OUT/cli-$name.json" --export-csv "$OUT/cli-$name.csv" "$@" \
        >"$OUT/cli-$name.log" 2>&1 || die "hyperfine failed; see $OUT/cli-$name.log"
    # name, mean, stddev, then user+sys, from hyperfine's CSV
    awk -F, 'NR > 1 { printf "  %-22s %7.3f s ± %5.3f s   user+sys %6.3f s\n", $1, $2, $3, $5 + $6 }' \
        "$OUT/cli-$name.csv"
}

echo "== defaults against the explicit mask list of earlier versions, kernel tree"
run defaults \
    -n explicit "$(q "$COUNT") -r -m '*.c;*.cpp;*.h' $(q "$KERNEL") -o /dev/null" \
    -n defaults "$(q "$COUNT") $(q "$KERNEL") -o /dev/null"

echo "== --git against git ls-files piped in, git repository of the kernel tree"
run git \
    -n git-option "cd $(q "$REPO") && $(q "$COUNT") --git . -o /dev/null" \
    -n ls-files "cd $(q "$REPO") && git ls-files | $(q "$COUNT") --files-from - -o /dev/null" \
    -n ls-files-masked "cd $(q "$REPO") && git ls-files -- $PATHSPECS | $(q "$COUNT") --files-from - -o /dev/null"

# --diff of two revisions, read from git's objects: the kernel tree committed
# as v1 and its copy with 1 % of the files changed (run-bench.sh's
# kernel-changed) as v2, in a repository of their own made once (no work
# tree: each commit is added from its folder), beside counting one
# revision's files and beside git diff -M --numstat of the same pair; then
# two release tags of the git project (when KWELT_HISTORY_REPO or
# bench-data/git.git is there) beside git diff -M --numstat.
# Targets: the kernel pair at most 2x the count of one revision; a real pair
# of tags at most 4x git (git reads only the changed files; we count every
# file of both versions, each blob once).
CHANGED=$BUILD/bench-data/kernel-changed
REVS=$BUILD/bench-data/kernel-revisions.git
if [ -d "$CHANGED" ]; then
    if [ ! -d "$REVS" ]; then
        echo "Making a repository of the kernel tree and its changed copy in $REVS (once)..."
        rm -rf "$REVS.tmp"
        git init -q --bare "$REVS.tmp"
        for side in v1:"$KERNEL" v2:"$CHANGED"; do
            tag=${side%%:*}
            tree=${side#*:}
            GIT_DIR=$REVS.tmp GIT_WORK_TREE=$tree git add -f -A .
            GIT_DIR=$REVS.tmp git -c user.name=bench -c user.email=bench@example.org commit -q -m "$tag"
            GIT_DIR=$REVS.tmp git tag "$tag"
        done
        mv "$REVS.tmp" "$REVS"
    fi
    echo "== --diff of two revisions of the kernel (1 % of the files changed)"
    run diff-revisions \
        -n count-one "$(q "$COUNT") -r -m '*.c;*.cpp;*.h' $(q "$KERNEL") -o /dev/null" \
        -n diff-revisions "cd $(q "$REVS") && $(q "$COUNT") --diff -m '*.c;*.cpp;*.h' v1 v2 -o /dev/null" \
        -n git-diff "cd $(q "$REVS") && git diff -M --numstat v1 v2 -- '*.c' '*.cpp' '*.h' >/dev/null"
    # The same pair in the window, stopped with "中止" after 20,000 files.
    # Targets: never unpainted for more than 0.2 s, stopped within 0.5 s.
    WINDOW=$BUILD/bench/kwelt-window-bench
    if [ -x "$WINDOW" ]; then
        echo "== the window's diff of the two revisions, stopped after 20,000 files"
        WINDOW_DIR=$(mktemp -d)
        for round in 1 2 3; do
            (cd "$WINDOW_DIR" && "$WINDOW" --diff-stop "$REVS" v1 v2 20000 2>/dev/null) | sed 's/^/  /'
        done
        rm -rf "$WINDOW_DIR"
    fi
fi
TAGS_REPO=${KWELT_HISTORY_REPO:-$BUILD/bench-data/git.git}
if [ -d "$TAGS_REPO" ] && git -C "$TAGS_REPO" rev-parse -q --verify v2.40.0 >/dev/null &&
    git -C "$TAGS_REPO" rev-parse -q --verify v2.41.0 >/dev/null; then
    echo "== --diff of two tags of the git project (v2.40.0, v2.41.0)"
    run diff-tags \
        -n diff-tags "cd $(q "$TAGS_REPO") && $(q "$COUNT") --diff v2.40.0 v2.41.0 -o /dev/null" \
        -n git-diff "cd $(q "$TAGS_REPO") && git diff -M --numstat v2.40.0 v2.41.0 -- $PATHSPECS >/dev/null"
fi

# --history over the whole first-parent chain of a large repository (the git
# project's: KWELT_HISTORY_REPO, a clone or bare mirror; skipped without one)
# by month and by commit, against checking out and counting 20 evenly spaced
# revisions (scaled to the whole chain), and a second run with --cache.
# Targets: by commit under a minute on two cores, the cached run under 5 s,
# and as many blobs classified as there are distinct blobs.
HISTORY=${KWELT_HISTORY_REPO:-$BUILD/bench-data/git.git}
if [ ! -d "$HISTORY" ]; then
    echo "== --history: skipped ($HISTORY missing; git clone --bare https://github.com/git/git $HISTORY)"
    exit 0
fi
COMMITS=$(git -C "$HISTORY" rev-list --first-parent --count HEAD)
echo "== --history, $HISTORY: $COMMITS commits on the first-parent chain"
run history \
    -n by-month "cd $(q "$HISTORY") && $(q "$COUNT") --history -o /dev/null" \
    -n by-commit "cd $(q "$HISTORY") && $(q "$COUNT") --history --by commit -o /dev/null"
CACHE=$OUT/history-cache
rm -rf "$CACHE"
(cd "$HISTORY" && XDG_CACHE_HOME=$CACHE KWELT_HISTORY_FIGURES=1 "$COUNT" --history --by commit --cache -o /dev/null) 2>&1 |
    sed 's/^/  first run: /'
run history-cached \
    -n cached "cd $(q "$HISTORY") && XDG_CACHE_HOME=$(q "$CACHE") $(q "$COUNT") --history --by commit --cache -o /dev/null"
# 20 revisions evenly spaced on the chain, each archived, unpacked and counted.
CHECKOUT=$OUT/history-checkout
REVS=$(git -C "$HISTORY" rev-list --first-parent HEAD | awk -v n="$COMMITS" 'NR % int(n / 20) == 1' | head -20)
start=$(date +%s.%N)
for rev in $REVS; do
    rm -rf "$CHECKOUT" && mkdir -p "$CHECKOUT"
    git -C "$HISTORY" archive "$rev" | tar -x -C "$CHECKOUT"
    "$COUNT" -r "$CHECKOUT" -o /dev/null
done
end=$(date +%s.%N)
rm -rf "$CHECKOUT"
awk -v s="$start" -v e="$end" -v n="$COMMITS" \
    'BEGIN { printf "  20 checkouts counted     %7.3f s; scaled to %d commits: %.0f s\n", e - s, n, (e - s) * n / 20 }'
