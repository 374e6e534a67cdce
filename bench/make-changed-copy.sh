#!/bin/sh
# Copies a source tree and changes a share of its C and C++ files, the way a
# release changes a tree: in each chosen file, 1 to 6 edits at random lines,
# each inserting 1 to 3 new lines, deleting 1 to 3 lines or editing 1 to 3
# lines in place. The choice is repeatable: the same tree, share and seed give
# the same copy.
#
#   sh bench/make-changed-copy.sh SOURCE_DIR COPY_DIR [PERCENT] [SEED]
#
# PERCENT (default 1) of the files named *.c, *.cpp or *.h, taken in sorted
# order, are changed. COPY_DIR must not exist; the copy is built under a
# temporary name and renamed only when complete.
set -eu

die() {
    echo "make-changed-copy: error: $*" >&2
    exit 1
}

[ $# -ge 2 ] && [ $# -le 4 ] || die "usage: sh bench/make-changed-copy.sh SOURCE_DIR COPY_DIR [PERCENT] [SEED]"
SRC=$1
DST=$2
PERCENT=${3:-1}
SEED=${4:-13}
case "$PERCENT" in '' | *[!0-9]*) die "PERCENT must be a whole number" ;; esac
case "$SEED" in '' | *[!0-9]*) die "SEED must be a whole number" ;; esac
[ -d "$SRC" ] || die "'$SRC' is not a folder"
[ ! -e "$DST" ] || die "'$DST' exists already"

TMP=$DST.tmp
rm -rf "$TMP"
cp -a "$SRC" "$TMP"

# The files to change: every file of the sorted list whose place a seeded
# shuffle puts among the first PERCENT %.
LIST=$(mktemp)
trap 'rm -f "$LIST"' EXIT
(cd "$TMP" && find . -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print) |
    LC_ALL=C sort |
    awk -v seed="$SEED" -v pct="$PERCENT" '
        { path[NR] = $0 }
        END {
            srand(seed)
            n = NR; want = int(n * pct / 100 + 0.5)
            for (i = n; i > 1; i--) { j = 1 + int(rand() * i); t = path[i]; path[i] = path[j]; path[j] = t }
            for (i = 1; i <= want; i++) print path[i]
        }' >"$LIST"

i=0
while IFS= read -r file; do
    i=$((i + 1))
    f=$TMP/$file
    awk -v seed="$((SEED * 100003 + i))" '
        { line[NR] = $0 }
        END {
            srand(seed)
            n = NR
            edits = 1 + int(rand() * 6)
            for (e = 0; e < edits; e++) {
                at = 1 + int(rand() * (n + 1))          # before line `at` (n + 1: at the end)
                kind = int(rand() * 3); run = 1 + int(rand() * 3)
                if (kind == 0) ins[at] = ins[at] + run
                else for (k = at; k < at + run && k <= n; k++) op[k] = kind
            }
            for (k = 1; k <= n + 1; k++) {
                for (m = 0; m < ins[k]; m++) printf "\tkwelt_inserted_%d_%d(); /* new */\n", k, m
                if (k > n || op[k] == 1) continue      # deleted
                if (op[k] == 2) print line[k] " /* edited */"
                else print line[k]
            }
        }' "$f" >"$f.new"
    mv "$f.new" "$f"
done <"$LIST"

mv "$TMP" "$DST"
echo "make-changed-copy: changed $i of the files in $DST"
