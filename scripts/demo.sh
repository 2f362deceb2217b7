#!/usr/bin/env bash
# The demo: the agent in a throw-away home folder, so nothing of the user's is touched.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-build}
cli="$PWD/$BUILD_DIR/cli/brisken-cli"
home=$(mktemp -d "${TMPDIR:-/tmp}/brisken-demo-XXXXXX")
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  BRISKEN_WINDIR="$home/windows"
echo "== demo home: $home"

echo "== brisken-cli init (claims a session folder)"
"$cli" --json init
echo "== brisken-cli init again (the next slot)"
"$cli" --json init

echo "== brisken-cli settings (a fresh machine: the settings file is created with its defaults)"
"$cli" settings
echo "== brisken-cli settings set EMSExportPath1 $home/estimates"
mkdir -p "$home/estimates"
"$cli" --json settings set EMSExportPath1 "$home/estimates" | grep EMSExportPath1
echo "== ZamtLocal.ini now holds:"
cat "$BRISKEN_WINDIR/ZamtLocal.ini"
