#!/usr/bin/env bash
# A page's script creates IO by its ProgID, calls it and ends, RUNS times over: each time the
# Brisken.exe that COM started for it prints through the script what IO answered, and ends once
# the script has let its object go. A server that stays would hold the program's files (an
# uninstall could not remove them) and every later client would find it.
#   automation_ends.sh WINE_RUN SCRIPT RUNS
set -euo pipefail
wine_run=$1 script=$2 runs=$3
expected='Version 4.0.6|Photos 0|Estimates 0|ManualSelectEMS False|end'
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The Brisken.exe servers of this test's prefix (another test may run one in a prefix of its own).
servers() {
  local pid
  for pid in $(pgrep -f 'Brisken\.exe -Embedding' || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
    fi
  done | sort
}
for run in $(seq "$runs"); do
  before=$(servers)
  # Into a file: a server that stays must not hold the test's output open.
  rc=0
  "$wine_run" cscript //nologo "$script" </dev/null >"$out" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ] || ! tr -d '\r' <"$out" | grep -qF "$expected"; then
    echo "run $run: the script host exited $rc and printed: $(cat "$out")"
    exit 1
  fi
  for _ in $(seq 100); do
    left=$(comm -13 <(echo "$before") <(servers))
    [ -z "$left" ] && continue 2
    sleep 0.1
  done
  echo "run $run: Brisken.exe (process $left) still runs 10 s after its script ended"
  kill $left
  exit 1
done
echo "$runs runs: $expected; each Brisken.exe ended with its script"
