#!/bin/sh
# Store benchmark rows: the store's adds and reads, unshared and with the LAN
# locks, and eight LAN writers at once, against GNU gdbm, SQLite and Berkeley
# DB; orda batch in groups of 1 to 1,000 lines, with and without its syncs;
# orda check and recover against the orda of commit 3fed5eb (before they
# stopped copying), built here from that commit's files in the same run.
# $1 is the build directory.
set -eu
build=${1:-build}
here=$(dirname "$0")
cmake --build "$build" --target store_bench batch_bench check_bench orda >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bin/store_bench" "$dir"
"$build/bin/batch_bench" "$build/bin/orda" "$dir"
earlier=3fed5eb
mkdir -p "$dir/earlier/src"
git -C "$(git -C "$here" rev-parse --show-toplevel)" archive "$earlier" | tar -x -C "$dir/earlier/src"
cmake -S "$dir/earlier/src" -B "$dir/earlier/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir/earlier/build" -j "${JOBS:-$(nproc)}" --target orda >/dev/null
"$build/bin/check_bench" "$build/bin/orda" "$dir/earlier/build/bin/orda" "$earlier" "$dir"
