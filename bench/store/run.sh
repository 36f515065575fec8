#!/bin/sh
# Store benchmark rows: the store's adds and reads, unshared and with the LAN
# locks, and eight LAN writers at once, against GNU gdbm, SQLite and Berkeley
# DB. $1 is the build directory.
set -eu
build=${1:-build}
cmake --build "$build" --target store_bench >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bin/store_bench" "$dir"
