#!/bin/sh
# Catalogue benchmark rows; $1 is the build directory. TALLYDEX_BENCH_FILES
# overrides the trees: numbers of listed files, each optionally with
# /FILES_PER_DIRECTORY (500 unless given).
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tallydex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# shellcheck disable=SC2086
"$bin/tallydex_bench" "$bin" "$work" ${TALLYDEX_BENCH_FILES:-50000 250000 1000000 50000/1500}
