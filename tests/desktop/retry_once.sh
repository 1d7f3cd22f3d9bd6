#!/usr/bin/env bash
# Runs a test program that drives outside programs (an X server, a window manager, a browser);
# when it fails, runs it once more, and adds its name to the file $SKIMBOLT_RETRIED_LOG (when
# set) so that the test run names every retried test at its end, with the failures of its first
# run in $SKIMBOLT_RETRIED_LOG.why (a passing retry hides them from ctest's output). A failure
# for a stall of the program's main thread is the program's own and is never run again.
#
#   retry_once.sh NAME COMMAND [ARGUMENT ...]
set -uo pipefail
name=$1
shift
first=$(mktemp)
trap 'rm -f "$first"' EXIT
"$@" 2>&1 | tee "$first"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && exit 0
if grep -q "the program's main thread stalled over" "$first"; then
  echo "=== $name failed on a main-thread stall; not run again ==="
  exit "$status"
fi
echo "=== $name failed; running it once more ==="
if [ -n "${SKIMBOLT_RETRIED_LOG:-}" ]; then
  echo "$name" >>"$SKIMBOLT_RETRIED_LOG"
  {
    echo "--- $name, first run (exit status $status):"
    # Each failure with the message under it (the test's log lines, often), up to the next
    # test's marker.
    awk '/Failure$/ { on = 1 } on { print } /^\[  FAILED  \] [^ ]+\./ { on = 0 }' "$first" |
      head -n 200
    # A crash leaves no failure: its last lines say where the run was.
    grep -q 'Failure$' "$first" || tail -n 40 "$first"
  } >>"$SKIMBOLT_RETRIED_LOG.why"
fi
"$@"
