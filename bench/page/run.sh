#!/bin/sh
# Catalogue page rows; $1 is the build directory. PAGE_BENCH_FILES overrides
# the sizes (numbers of files) of the single page, SPLIT_BENCH_FILES that of
# the split site (files in areas of 500). Needs Chromium, chromedriver and
# Selenium, as the page's browser test does; without them the rows say so.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
row() { printf '%-50s %14s %8s  %s\n' "$1" "$2" "" "$3"; }
if [ ! -x /usr/bin/chromium ] || [ ! -x /usr/bin/chromedriver ] ||
   ! /usr/bin/python3 -c 'import selenium' 2>/dev/null; then
  row "catalogue page: load + one filter" "no browser" "chromium, chromium-driver, python3-selenium"
  row "split site: search every area" "no browser" "chromium, chromium-driver, python3-selenium"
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

# The split site: index.html's size, and its search over every area served
# on loopback by python3's http.server (started and stopped by
# split_timing.py): from typing to the first results drawn, for a pattern
# with its first letters, a part of many names, a part of one name in the
# last shard, and one of no name (both read every shard).
files=${SPLIT_BENCH_FILES:-1000000}
k=$((files / 1000))k
"$bin/page_bench_gen" --split "$work/site" "$files" 500
kb=$(($(wc -c <"$work/site/index.html") / 1000))
areas=$(grep -c '^<li><a href="area-' "$work/site/index.html")
row "split site, $k files: index.html ($areas areas)" "$kb KB" "< 200 KB"
row "split site, $k files: name shards" "$(ls "$work/site" | grep -c '^names-')" ""
last=$(printf 'F%06d' $((files - 1)))
set -- $(/usr/bin/python3 "$here/split_timing.py" "$work/site" 3 'F0123*' zip "$last" nothing)
row "split site, $k files: first results, F0123*" "$1 ms" "<= 500 ms from typing"
row "split site, $k files: first results, zip" "$2 ms" "<= 500 ms from typing"
row "split site, $k files: first results, $last" "$3 ms" "(reads every shard)"
row "split site, $k files: no match, nothing" "$4 ms" "(reads every shard)"
