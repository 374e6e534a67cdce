#!/bin/sh
# Builds the peer line counters scc and tokei offline on Debian 12 (bookworm),
# for `make bench` to run beside kwelt-count (neither is packaged for Debian 12).
#
#   sh bench/build-peers.sh [--scc DIR] [--tokei DIR] OUTDIR
#
# `make bench` takes them from PATH or from KWELT_PEERS_DIR (default
# BUILD_DIR/bench-data/peers); build them there:
#   sh bench/build-peers.sh --scc ~/src/scc --tokei ~/src/tokei build/bench-data/peers
#
# DIR is a source checkout (git worktree or `git archive` extract):
#   scc   : github boyter/scc      tag v3.3.5  (55ef797a3a9c7290422d789b35162230f4b653a2)
#   tokei : github XAMPPRocky/tokei tag v12.1.2 (7e0b30ff4c1fe78fe2cc615d1f0f52c7ce6cb761)
# Binaries land in OUTDIR/scc and OUTDIR/tokei. The checkouts are not modified:
# tokei is copied to OUTDIR/.work/tokei-src and its Cargo.toml patched there.
#
# Needs root for apt-get (Debian packages are installed if missing). No network
# other than the Debian archive is used: scc builds from its vendor/ tree, tokei
# from the crates Debian ships in /usr/share/cargo/registry.
set -eu

SCC_DIR= TOKEI_DIR= OUTDIR=
while [ $# -gt 0 ]; do
    case $1 in
        --scc) SCC_DIR=$2; shift 2 ;;
        --tokei) TOKEI_DIR=$2; shift 2 ;;
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        -*) echo "build-peers: unknown option $1" >&2; exit 2 ;;
        *) [ -z "$OUTDIR" ] || { echo "build-peers: one OUTDIR only" >&2; exit 2; }
           OUTDIR=$1; shift ;;
    esac
done
[ -n "$OUTDIR" ] || { echo "usage: sh build-peers.sh [--scc DIR] [--tokei DIR] OUTDIR" >&2; exit 2; }
[ -n "$SCC_DIR$TOKEI_DIR" ] || { echo "build-peers: give --scc DIR and/or --tokei DIR" >&2; exit 2; }
mkdir -p "$OUTDIR"
OUTDIR=$(cd "$OUTDIR" && pwd)

# Install the named Debian packages that are not installed yet.
need_debs() {
    missing=
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "build-peers: apt-get install$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends $missing || {
        apt-get update && apt-get install -y --no-install-recommends $missing
    }
}

build_scc() {
    src=$(cd "$1" && pwd)
    [ -f "$src/go.mod" ] && [ -d "$src/vendor" ] || { echo "build-peers: $src is not an scc checkout with vendor/" >&2; exit 1; }
    need_debs golang-go                      # bookworm: Go 1.19
    want=$(sed -n 's/^go \([0-9.]*\).*/\1/p' "$src/go.mod")
    case $want in
        1.1[0-9]|1.20|'') ;;                 # 1.20 is accepted by Go 1.19 as long as the code needs nothing newer (v3.3.x)
        *) echo "build-peers: warning: scc's go.mod wants go $want; Debian 12's Go 1.19 will likely refuse (v3.3.5 is the newest tag that builds)" >&2 ;;
    esac
    echo "build-peers: building scc from $src"
    (cd "$src" && env GOFLAGS='-mod=vendor -trimpath' GOPROXY=off GOTOOLCHAIN=local \
        CGO_ENABLED=0 go build -o "$OUTDIR/scc" .)
    "$OUTDIR/scc" --version
}

# Crates of tokei 12.1.2's dependency tree (incl. optional and build deps,
# which cargo resolves even when unused) packaged by Debian 12; apt pulls the rest.
TOKEI_DEBS="librust-aho-corasick-dev librust-clap-2-dev librust-crossbeam-channel-dev
 librust-dirs-dev librust-encoding-rs-io-dev librust-grep-searcher-dev librust-ignore-dev
 librust-log-dev librust-rayon-dev librust-serde-dev librust-serde-derive-dev
 librust-term-size-dev librust-toml-dev librust-parking-lot-dev librust-dashmap-dev
 librust-num-format-dev librust-once-cell-dev librust-regex-dev librust-serde-json-dev
 librust-env-logger-dev librust-humantime-dev librust-termcolor-dev librust-tera-dev
 librust-hex-dev librust-serde-cbor-dev librust-serde-yaml-dev"

build_tokei() {
    src=$(cd "$1" && pwd)
    [ -f "$src/Cargo.toml" ] && grep -q '^name = "tokei"' "$src/Cargo.toml" || { echo "build-peers: $src is not a tokei checkout" >&2; exit 1; }
    ver=$(sed -n 's/^version = "\(.*\)"/\1/p' "$src/Cargo.toml" | head -1)
    [ "$ver" = 12.1.2 ] || echo "build-peers: warning: tokei $ver; the Cargo.toml patch below was made for 12.1.2" >&2
    need_debs $TOKEI_DEBS
    CARGO=${CARGO:-}
    if [ -z "$CARGO" ]; then
        if command -v cargo >/dev/null 2>&1; then CARGO=cargo
        elif [ -x "$HOME/.cargo/bin/cargo" ]; then CARGO=$HOME/.cargo/bin/cargo
        else need_debs cargo; CARGO=cargo    # Debian's rustc 1.63; untested here (built with rustup's 1.95)
        fi
    fi
    work=$OUTDIR/.work/tokei-src
    rm -rf "$work"; mkdir -p "$work"
    (cd "$src" && tar --exclude=./target --exclude=./.git -cf - .) | (cd "$work" && tar -xf -)
    # Debian 12 ships slightly newer semver-minor lines of five crates than tokei
    # 12.1.2 asks for; the APIs tokei uses are unchanged. Dev-dependencies
    # (git2, tempfile) are dropped because cargo would have to resolve them too.
    sed -i \
        -e 's/^dirs = "3.0.1"/dirs = "4"/' \
        -e 's/^term_size = "0.3.2"/term_size = "0.3.1"/' \
        -e 's/^parking_lot = "0.11.1"/parking_lot = "0.12"/' \
        -e 's/^dashmap = { version = "4.0.1"/dashmap = { version = "5"/' \
        -e '/^\[dependencies.env_logger\]/,/^version/ s/^version = "0.8.2"/version = "0.9"/' \
        -e '/^\[dev-dependencies\]/,$d' \
        "$work/Cargo.toml"
    rm -f "$work/Cargo.lock"                 # its versions are crates.io's, not Debian's
    echo "build-peers: building tokei $ver from $src (copy in $work)"
    (cd "$work" && "$CARGO" build --release --offline \
        --config 'source.crates-io.replace-with="debian"' \
        --config 'source.debian.directory="/usr/share/cargo/registry"')
    cp "$work/target/release/tokei" "$OUTDIR/tokei"
    "$OUTDIR/tokei" --version
}

[ -z "$SCC_DIR" ] || build_scc "$SCC_DIR"
[ -z "$TOKEI_DIR" ] || build_tokei "$TOKEI_DIR"
echo "build-peers: done; binaries in $OUTDIR"
