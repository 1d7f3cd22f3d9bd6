#!/usr/bin/env bash
# Runs one fuzzer for $SKIMBOLT_FUZZ_SECONDS seconds (60 by default) over the kept corpus.
# New inputs go to a scratch folder beside the program; a crash is saved there as crash-* and
# ends the run with a failure: copy that file into fuzz/corpus/NAME/ and fix the reader, and
# it stays a test.
#
#   run_fuzzer.sh NAME PROGRAM SEED_FOLDER
set -euo pipefail
name=$1 program=$2 seeds=$3
work="$(dirname "$program")/fuzz-work/$name"
mkdir -p "$work/corpus" "$work/crashes"
exec "$program" -max_total_time="${SKIMBOLT_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" "$seeds"
