#!/bin/sh
# Store benchmark: 60,000 adds and reads, without and with the LAN locks,
# against the same work in GNU gdbm. $1 is the build directory.
set -eu
build=${1:-build}

if [ ! -f /usr/include/gdbm.h ]; then
  echo "store bench: installing libgdbm-dev for the gdbm comparison"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo -n"
  if ! { $SUDO apt-get install -y libgdbm-dev >/dev/null 2>&1 ||
         { $SUDO apt-get update >/dev/null 2>&1 &&
           DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y libgdbm-dev >/dev/null 2>&1; }; }; then
    echo "store bench: libgdbm-dev could not be installed; the gdbm comparison is skipped"
  fi
fi

# Configure again so that a library installed just now is found.
cmake "$build" >/dev/null
cmake --build "$build" --target store_bench >/dev/null

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bin/store_bench" "$dir"
