#!/bin/sh
# After ctest: one line per test that skipped, with the reason it gave, read
# from ctest's log of the run (GoogleTest prints "FILE:LINE: Skipped", the
# reason, then "[  SKIPPED ] NAME"). CTest itself names skipped tests without
# their reasons unless run with -V. Usage: skip_reasons.sh [LastTest.log]
log=${1:-Testing/Temporary/LastTest.log}
[ -f "$log" ] || exit 0
skipped=$(awk '
  /^[^ ].*:[0-9]+: Skipped$/ { reading = 1; why = ""; next }
  reading && /^\[  SKIPPED \] / {
    name = $0
    sub(/^\[  SKIPPED \] /, "", name)
    sub(/ \([0-9]+ ms\)$/, "", name)
    print "  " name ": " (why == "" ? "(no reason given)" : why)
    reading = 0
    next
  }
  reading { why = why (why == "" ? "" : " ") $0 }
' "$log" | sort)
[ -n "$skipped" ] || exit 0
count=$(printf '%s\n' "$skipped" | wc -l)
[ "$count" -eq 1 ] && tests="test" || tests="tests"
printf '\n%d %s skipped:\n%s\n' "$count" "$tests" "$skipped"
