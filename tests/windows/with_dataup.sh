#!/usr/bin/env bash
# Runs a command beside a fresh reference server on a free loopback port. "@SERVER@" in the
# command's arguments becomes the server's name (127.0.0.1:PORT); the command also finds it in
# $BRISKEN_DATAUP_SERVER, and the server's data folder, as Wine names it, in $BRISKEN_DATAUP_DATA.
# Arguments after the server's path and before "--" go to the server. The command's exit code is
# this script's.
#   with_dataup.sh DATAUP_SERVER [SERVER_ARG...] -- COMMAND [ARG...]
set -euo pipefail
server_bin=$1
shift
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
shift
dir=$(mktemp -d)
pid=
stop() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
mkdir "$dir/data"
"$server_bin" --listen 127.0.0.1:0 --data "$dir/data" "${server_args[@]}" </dev/null >"$dir/out" \
  2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$dir/out" && break
  sleep 0.1
done
url=$(sed -n 's/^dataup-server listening on //p' "$dir/out" | head -1)
if [ -z "$url" ]; then
  echo "with_dataup.sh: the reference server did not start:" >&2
  cat "$dir/out" >&2
  exit 1
fi
name=${url#*://}
export BRISKEN_DATAUP_SERVER=$name BRISKEN_DATAUP_DATA="Z:$dir/data"
args=()
for a in "$@"; do args+=("${a//@SERVER@/$name}"); done
"${args[@]}"
