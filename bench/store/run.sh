#!/bin/sh
# Store benchmark rows: the store's adds and reads, unshared and with the LAN
# locks, and eight LAN writers at once, against GNU gdbm, SQLite and Berkeley
# DB; orda batch in groups of 1 to 1,000 lines, with and without its syncs.
# $1 is the build directory.
set -eu
build=${1:-build}
cmake --build "$build" --target store_bench batch_bench orda >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bin/store_bench" "$dir"
"$build/bin/batch_bench" "$build/bin/orda" "$dir"
