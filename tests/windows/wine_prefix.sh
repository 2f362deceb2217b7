#!/usr/bin/env bash
# The Wine prefix of one test run: "up" makes it afresh and starts the wineserver that the run's
# programs share (a cold start costs seconds, a warm one a fraction of that); "down" stops the
# server and removes the prefix. A server left behind by a run that never reached "down" ends by
# itself two minutes after its last program.
#   wine_prefix.sh up|down
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix of this test run}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server=/usr/lib/wine/wineserver64
case "${1:-}" in
  up)
    "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Wine's background processes must not hold the caller's output open (ctest waits for it).
    "$server" -p120 </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    ;;
  down)
    "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
  *)
    echo "usage: wine_prefix.sh up|down" >&2
    exit 2
    ;;
esac
