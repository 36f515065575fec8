#!/bin/sh
# Catalogue page rows; $1 is the build directory. PAGE_BENCH_FILES overrides
# the sizes (numbers of files). Needs Chromium, chromedriver and Selenium, as
# the page's browser test does; without them the rows say so.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
row() { printf '%-50s %14s %8s  %s\n' "$1" "$2" "" "$3"; }
if [ ! -x /usr/bin/chromium ] || [ ! -x /usr/bin/chromedriver ] ||
   ! /usr/bin/python3 -c 'import selenium' 2>/dev/null; then
  row "catalogue page: load + one filter" "no browser" "chromium, chromium-driver, python3-selenium"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/page-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
for files in ${PAGE_BENCH_FILES:-20000 100000}; do
  "$bin/page_bench_gen" "$work/page.html" "$files"
  size=$(($(wc -c <"$work/page.html") / 1048576))
  set -- $(/usr/bin/python3 "$here/page_timing.py" "$work/page.html" 3)
  row "catalogue page, $((files / 1000))k files ($size MiB): load" "$1 ms" "<= 2000 ms for one page, else --split"
  row "catalogue page, $((files / 1000))k files: one filter" "$2 ms" "<= 150 ms, to filter as you type"
  row "catalogue page, $((files / 1000))k files: load + one filter" "$(($1 + $2)) ms" ""
done
