#!/bin/sh
# Bounded fuzz pass: replays every kept regression input, then fuzzes from generated seeds.
# usage: run_fuzz.sh SEED_MAKER FUZZER REGRESSION_DIR WORK_DIR SECONDS
set -eu
seeds=$1 fuzzer=$2 regressions=$3 work=$4 seconds=$5
mkdir -p "$work/corpus" "$work/artifacts"
"$seeds" "$work/corpus"
kept=$(find "$regressions" -type f ! -name README)
if [ -n "$kept" ]; then
  # shellcheck disable=SC2086
  "$fuzzer" -runs=0 $kept
fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
