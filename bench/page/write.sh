#!/bin/sh
# Writing the catalogue page; $1 is the build directory. For each size
# (PAGE_WRITE_FILES overrides: numbers of files) a tree is generated and
# catalogued by TALLYDEX, then `orda catalog --format html` and
# page_write.py (the same reading, sorting and escaping in Python) run in
# turn, 5 rounds, medians of the wall-clock times. With --kvdir the tool
# also reads every listing for the descriptions: its time per MB of
# listings should stay level as the board grows.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/page-write.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
row() { printf '%-50s %14s %8s  %s\n' "$1" "$2" "$3" "$4"; }
# Milliseconds of wall-clock time of the command.
ms() {
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  echo $((($(date +%s%N) - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
for files in ${PAGE_WRITE_FILES:-100000 200000}; do
  tree="$work/$files"
  "$bin/page_bench_tree" "$tree" "$files"
  (cd "$tree/KV" && DOSDRIVE_D="$tree" "$bin/tallydex" >/dev/null)
  tool="" python="" described=""
  for round in 1 2 3 4 5; do
    tool="$tool $(ms "$bin/orda" catalog "$tree/KV" --format html -o "$work/tool.html")"
    python="$python $(ms /usr/bin/python3 "$here/page_write.py" "$tree/KV" "$work/python.html")"
    described="$described $(DOSDRIVE_D="$tree" ms "$bin/orda" catalog "$tree/KV" --format html -o "$work/described.html" \
      --kvdir "$tree/KV/KVDIR.BBS")"
  done
  # shellcheck disable=SC2086
  t=$(median $tool) p=$(median $python) d=$(median $described)
  k=$((files / 1000))
  row "page, ${k}k files: orda catalog --format html" "$t ms" "$(awk "BEGIN { printf \"%.2f\", $t / $p }")" \
      "<= 0.50 of page_write.py"
  row "page, ${k}k files: page_write.py (Python)" "$p ms" "" ""
  mb=$(find "$tree/FILES" -iname files.bbs -exec cat {} + | wc -c | awk '{ printf "%.1f", $1 / 1048576 }')
  row "page, ${k}k files, --kvdir ($mb MB of listings)" "$d ms" "" ""
  row "page, ${k}k files, --kvdir: added per MB of listings" "$(awk "BEGIN { printf \"%.0f\", ($d - $t) / $mb }") ms" "" \
      "level as the board grows (linear)"
  rm -rf "$tree"
done
