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
    [ -f "$WINEPREFIX/.xvfb" ] && kill "$(cat "$WINEPREFIX/.xvfb")" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Wine's background processes must not hold the caller's output open (ctest waits for it).
    # Wine's service manager starts RpcSs (which out-of-process COM needs) only where its desktop
    # has a display: the run gets its own X server (in a session of its own, so that it outlives this
    # test), named in the prefix for wine_run.sh.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WINEPREFIX/.display" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$WINEPREFIX/.xvfb"
    for _ in $(seq 50); do [ -s "$WINEPREFIX/.display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$WINEPREFIX/.display")
    "$server" -p120 </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    ;;
  down)
    "$server" -k 2>/dev/null || true
    [ -f "$WINEPREFIX/.xvfb" ] && kill "$(cat "$WINEPREFIX/.xvfb")" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
  *)
    echo "usage: wine_prefix.sh up|down" >&2
    exit 2
    ;;
esac
