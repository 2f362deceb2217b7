#!/usr/bin/env bash
# Runs each view test on a real X server (a private Xvfb, the xcb platform) and fails when one
# fails or when Qt prints a warning: every window must show cleanly on a real display.
set -uo pipefail
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
status=0
for test in "$@"; do
  output=$(XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb xvfb-run -a "$test" 2>&1)
  code=$?
  warnings=$(grep -E '^(QWARN|QCRITICAL)|^QStandardPaths|^qt\.|^Qt:|XDG_RUNTIME_DIR' <<<"$output")
  if [ $code -ne 0 ] || [ -n "$warnings" ]; then
    echo "== $(basename "$test"): exit $code"
    if [ -n "$warnings" ]; then echo "$warnings"; else tail -20 <<<"$output"; fi
    status=1
  else
    echo "== $(basename "$test"): clean"
  fi
done
exit $status
