#!/usr/bin/env bash
# Runs the window tests beside the reference server (under with_dataup.sh) with the screen at DPI
# (96: 100 %, 192: 200 %): seeds the assignment "{A}" the uploads go to, sets Wine's DPI for the
# run and back after it, and turns the pictures the tests left (if any) into PNG files.
#   ui_test.sh DATAUP_SERVER WINE_RUN PROGRAM DPI [ARG...]
set -euo pipefail
server_bin=$1 wine_run=$2 program=$3 dpi=$4
shift 4
"$server_bin" seed-assignment --data "${BRISKEN_DATAUP_DATA#Z:}" --guid "{A}" --claim CLM-7 \
  --policy POL-9 --company "Acme Mutual" --basename B1 >/dev/null
# "{B}": a delivery with a CCC envelope and a MIE file, for the format chooser.
parts=$(mktemp -d)
printf env >"$parts/e"
printf 'ccc env' >"$parts/c"
printf 'mie bytes' >"$parts/m"
"$server_bin" seed-assignment --data "${BRISKEN_DATAUP_DATA#Z:}" --guid "{B}" --basename 77 \
  --part "EMSEnvelope=$parts/e" --part "CCC201env=$parts/c" --part "MIEassign=$parts/m" >/dev/null
rm -rf "$parts"
set_dpi() {
  "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    >/dev/null 2>&1
}
[ "$dpi" != 96 ] && trap 'set_dpi 96' EXIT
set_dpi "$dpi"
# Xvfb has no window manager: Wine draws the windows' captions and frames itself.
"$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
# The program names the pictures' folder as Wine does.
dir=${BRISKEN_SCREENSHOT_DIR:-}
[ -n "$dir" ] && mkdir -p "$dir"
status=0
BRISKEN_SCREENSHOT_DIR=${dir:+Z:$dir} "$wine_run" "$program" "$@" || status=$?
if [ -n "$dir" ]; then
  for bmp in "$dir"/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
fi
exit $status
