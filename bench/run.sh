#!/bin/sh
# Runs every benchmark; $1 is the build directory.
set -eu
build=${1:-build}
here=$(dirname "$0")
found=0
for b in store tallydex; do
  if [ -f "$here/$b/run.sh" ]; then
    found=1
    sh "$here/$b/run.sh" "$build"
  fi
done
[ "$found" -eq 1 ] || echo "bench: no benchmarks are built yet"
