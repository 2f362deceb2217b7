#!/usr/bin/env bash
# The Wine prefix of one test run: "up" makes it afresh and starts the wineserver that the run's
# programs share (a cold start costs seconds, a warm one a fraction of that); "down" stops the
# server and removes the prefix. A server left behind by a run that never reached "down" ends by
# itself two minutes after its last program.
#   wine_prefix.sh up|down
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix of this test run}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server=/usr/lib/wine/wineserver64 wine=/usr/lib/wine/wine64
case "${1:-}" in
  up)
    "$server" -k 2>/dev/null || true
    [ -f "$WINEPREFIX/.xvfb" ] && kill "$(cat "$WINEPREFIX/.xvfb")" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Wine's background processes must not hold the caller's output open (ctest waits for it).
    # COM's apartments and every window need a display: the run gets its own X server (in a session
    # of its own, so that it outlives this test), named in the prefix for wine_run.sh and shared by
    # every test of the run. Its screen is the smallest the windows are made for (1280 x 800) at
    # 200 %, so that no window is cut to fit when the tests run at that scale.
    setsid Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$WINEPREFIX/.display" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$WINEPREFIX/.xvfb"
    for _ in $(seq 50); do [ -s "$WINEPREFIX/.display" ] && break; sleep 0.1; done
    if [ ! -s "$WINEPREFIX/.display" ]; then
      echo "wine_prefix.sh: Xvfb did not start" >&2
      exit 1
    fi
    export DISPLAY=:$(cat "$WINEPREFIX/.display")
    "$server" -p120 </dev/null >/dev/null 2>&1
    # Wine sets a new prefix up by itself before its first program runs, and starts the service
    # manager on the way. That program must not be "wineboot -i": it would start a second manager,
    # the two would share the service pipe and answer calls in turn, and one of them would keep its
    # database locked or call RpcSs running when it is not, so COM clients waited for ever. A plain
    # "wineboot" waits for Wine's own set-up and starts nothing more.
    "$wine" wineboot </dev/null >/dev/null 2>&1
    # A program that crashes ends there and then: Wine's debugger would wait with a dialog nobody
    # answers, or hold the test's output open after it.
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
      /d false /f </dev/null >/dev/null 2>&1
    # RpcSs is brought up here, once, and waited for: every out-of-process COM call needs it.
    "$wine" net start RpcSs </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 60); do
      "$wine" sc query RpcSs </dev/null 2>/dev/null | grep -q RUNNING && exit 0
      sleep 0.5
    done
    echo "wine_prefix.sh: RpcSs did not start in $WINEPREFIX" >&2
    exit 1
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
