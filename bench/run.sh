#!/bin/sh
# Runs every benchmark and prints one table; $1 is the build directory.
#
# The store's comparisons need the development packages of GNU gdbm, SQLite
# and Berkeley DB, which only the benchmark uses (the tests never do). This
# step installs them with apt-get when they are missing and the user may;
# without them the rows say which comparison was not built. The catalogue
# rows for `find` and plocate's `updatedb` appear when those are installed.
set -eu
build=${1:-build}
here=$(dirname "$0")

missing=""
[ -f /usr/include/gdbm.h ] || missing="$missing libgdbm-dev"
[ -f /usr/include/sqlite3.h ] || missing="$missing libsqlite3-dev"
[ -f /usr/include/db.h ] || missing="$missing libdb-dev"
if [ -n "$missing" ]; then
  echo "bench: installing$missing for the store comparisons" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo -n"
  # shellcheck disable=SC2086
  if ! { $SUDO apt-get install -y $missing >/dev/null 2>&1 ||
         { $SUDO apt-get update >/dev/null 2>&1 &&
           DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing >/dev/null 2>&1; }; }; then
    echo "bench: could not install$missing; those comparisons are left out" >&2
  fi
fi
# Configure again so that a library installed just now is found.
cmake "$build" >/dev/null

echo "make bench: one run on $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "tallydex rows: medians of 5 interleaved pairs with the floor, warm cache"
echo "store rows: medians of 5 rounds, each running gdbm and then the store"
printf '%-50s %14s %8s  %s\n' "measure" "value" "ratio" "goal"
sh "$here/tallydex/run.sh" "$build"
sh "$here/store/run.sh" "$build"
sh "$here/page/write.sh" "$build"
sh "$here/page/run.sh" "$build"
