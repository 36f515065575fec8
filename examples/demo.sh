#!/bin/sh
# Catalogues the sample host tree in a scratch copy: a first run, a second
# run with /CD (the first run's databases become OFILES_n and the CD-ROM
# records are carried over), then the catalogue as the store tool shows it.
# $1 is the directory of the binaries. With KEEP set (and not 0) the scratch
# tree is kept and its place printed at the end.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kv-demo.XXXXXX")
case "${KEEP:-}" in
  "" | 0) trap 'rm -rf "$scratch"' EXIT INT TERM ;;
  *) trap 'echo; echo "=== the scratch tree is kept in $scratch"' EXIT ;;
esac
cp -R "$here/sample-bbs/." "$scratch/"

# Drive D: is the scratch copy; the home directory is D:\KV\.
DOSDRIVE_D=$scratch
KVPATH='D:\KV\'
export DOSDRIVE_D KVPATH
cd "$scratch"

echo "=== tallydex (first run)"
echo "    There is no previous catalogue yet, so each REN that would set"
echo "    FILES_n aside as OFILES_n answers \"Duplicate file name or file not"
echo "    found\". That is expected on a first run; the second run renames them."
echo "    The sample tree also shows, on purpose, what TALLYDEX says about a"
echo "    listing that is not there (LISTS\\GONE.LST, on standard error), names"
echo "    that are not valid listed names (\"Is not valid filename\": a mixed-case"
echo "    name and a separator line; standard error counts the name) and a file"
echo "    listed in two areas (\"Unable to add ... possible duplicate\"). Both runs"
echo "    show them."
echo
"$bin/tallydex"
echo
echo "=== tallydex /CD (second run)"
"$bin/tallydex" /CD
echo
echo "=== database files in D:\\KV"
ls KV
echo
echo "=== orda catalog D:\\KV"
"$bin/orda" catalog "$scratch/KV"
