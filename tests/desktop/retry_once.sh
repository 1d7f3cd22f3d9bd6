#!/usr/bin/env bash
# Runs a test program that drives outside programs (an X server, a window manager, a browser);
# when it fails, runs it once more, and adds its name to the file $SKIMBOLT_RETRIED_LOG (when
# set) so that the test run names every retried test at its end.
#
#   retry_once.sh NAME COMMAND [ARGUMENT ...]
set -uo pipefail
name=$1
shift
"$@" && exit 0
echo "=== $name failed; running it once more ==="
if [ -n "${SKIMBOLT_RETRIED_LOG:-}" ]; then echo "$name" >>"$SKIMBOLT_RETRIED_LOG"; fi
exec "$@"
