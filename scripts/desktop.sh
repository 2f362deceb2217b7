#!/usr/bin/env bash
# The desktop agent on a sample workstation it generates, in a throw-away home folder: the tray
# icon (or its stand-in window) opens the setup dialog and the pickers over the sample estimates
# and photos, and the sample page, served by the reference server on loopback, drives it through
# the browser door to upload and deliver. Without a display it runs under a private Xvfb.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-build}
build="$PWD/$BUILD_DIR"
cli="$build/cli/brisken-cli"
server="$build/server/dataup-server"
agent="$build/desktop/brisken"
home=$(mktemp -d "${TMPDIR:-/tmp}/brisken-desktop-XXXXXX")
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" BRISKEN_WINDIR="$home/windows"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$home/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

"$build/tests/demo/make_sample_data" "$home/sample" >/dev/null
est="$home/sample/estimates"
mkdir -p "$home/import/mitchell" "$home/import/mie"
set_setting() { "$cli" settings set "$1" "$2" >/dev/null; }
set_setting EMSExportPath1 "$est"
set_setting ImageDirectory "$home/sample/photos"
set_setting EMSImportPath1 "$home/import/mitchell"
set_setting EMSEstPlatform1 "EMS: Mitchell"
set_setting MIEDelivery "$home/import/mie"

printf 'MIE estimate exchange file for CLM-2026-0042\n' >"$home/sample/assignment.mie"
# shellcheck source=scripts/sample_assignment.sh
source "$(dirname "$0")/sample_assignment.sh"
seed_sample_assignment "$server" "$home/server" '{DEMO-ASSIGNMENT}' "$est" \
  "$home/sample/assignment.mie" '{DEMO-MIE}' >/dev/null
"$server" --listen 127.0.0.1:0 --data "$home/server" --static "$PWD/bridge/js" \
  >"$home/server.log" 2>&1 &
server_pid=$!
agent_pid=""
cleanup() {
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null
  kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  echo "the sample workstation stays in $home"
}
trap cleanup EXIT
for _ in $(seq 100); do grep -q . "$home/server.log" 2>/dev/null && break; sleep 0.05; done
address=$(head -1 "$home/server.log" | grep -oE '127\.0\.0\.1:[0-9]+')
site="http://$address"
# The sample page comes from the reference server; the agent lets that origin in without asking.
printf '[Bridge]\r\nAllowedOrigins=%s\r\n' "$site" >>"$BRISKEN_WINDIR/ZamtLocal.ini"

run=("$agent" --port 0)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: the agent runs under a private Xvfb (the page still drives it)"
  run=(xvfb-run -a "${run[@]}")
fi
"${run[@]}" >"$home/agent.log" 2>&1 &
agent_pid=$!
for _ in $(seq 200); do grep -q "listening on port" "$home/agent.log" 2>/dev/null && break; sleep 0.05; done
port=$(grep -oE 'listening on port [0-9]+' "$home/agent.log" | grep -oE '[0-9]+$' || true)
if [ -z "$port" ]; then
  cat "$home/agent.log"
  exit 1
fi
envelope=$(ls "$est"/12345.[eE][nN][vV] | head -1)
echo "Brisken runs (its log: $home/agent.log). Open the sample page in a browser:"
echo "  $site/sample/index.html?port=$port&server=$address&assignment=%7BDEMO-ASSIGNMENT%7D&estimate=%7BDEMO-MIE%7D&env=$envelope"
echo "\"Deliver assignment\" writes into $home/import/mitchell, \"Deliver MIE file\" into $home/import/mie."
echo "To stop: Quit in the tray menu, or press Ctrl+C here (the server stops with it)."
wait "$agent_pid" || true
agent_pid=""
