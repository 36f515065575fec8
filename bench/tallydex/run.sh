#!/bin/sh
# Catalogue benchmark; $1 is the build directory. TALLYDEX_BENCH_FILES
# overrides the sizes (numbers of listed files).
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tallydex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
echo "catalogue benchmark: tallydex against the floor (500 files a directory)"
# shellcheck disable=SC2086
"$bin/tallydex_bench" "$bin" "$work" ${TALLYDEX_BENCH_FILES:-50000 250000}
