#!/usr/bin/env bash
# Runs a Windows program under Wine in the test run's prefix ($WINEPREFIX, made by wine_prefix.sh),
# quietly, and without Wine offering to fetch its .NET and HTML packages. The program's exit code is
# this script's.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix of this test run}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -s "$WINEPREFIX/.display" ] && export DISPLAY=:$(cat "$WINEPREFIX/.display")
exec /usr/lib/wine/wine64 "$@"
