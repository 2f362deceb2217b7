#!/usr/bin/env bash
# The demo: the agent on a sample workstation it generates, against the reference server on
# loopback, all inside a throw-away home folder so nothing of the user's is touched.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-build}
build="$PWD/$BUILD_DIR"
cli="$build/cli/brisken-cli"
server="$build/server/dataup-server"
home=$(mktemp -d "${TMPDIR:-/tmp}/brisken-demo-XXXXXX")
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  BRISKEN_WINDIR="$home/windows"
step() { printf '\n== %s\n' "$*"; }
field() { python3 -c 'import json,sys; d=json.load(sys.stdin); print(next(f["value"] for f in d["fields"] if f["key"]==sys.argv[1]))' "$1"; }

step "demo home: $home"
"$build/tests/demo/make_sample_data" "$home/sample"

step "brisken-cli init: claim a session folder"
"$cli" --json init

step "settings: point the agent at the sample estimates and photos"
"$cli" settings set EMSExportPath1 "$home/sample/estimates" >/dev/null
"$cli" settings set ImageDirectory "$home/sample/photos" >/dev/null
grep -E 'EMSExportPath1|ImageDirectory' "$BRISKEN_WINDIR/ZamtLocal.ini"

step "estimate list: the estimate picker's candidates, newest first"
"$cli" estimate list
step "estimate info: one estimate's header and its files (upper-case names as on disk)"
"$cli" estimate info "$home/sample/estimates/67890.ENV"

step "photo list --vin 1FTRX18W1XKA12345: the VIN folder's photos"
"$cli" photo list --vin 1FTRX18W1XKA12345
step "photo shrink: 1600 x 1200 reduced to 640 wide"
"$cli" photo shrink "$home/sample/photos/front.jpg" "$home/front-640.jpg"

step "seed the reference server: a whole assignment (Mitchell, CCC and ADP parts, memo files, MIE)"
est="$home/sample/estimates"
printf 'MIE estimate exchange file for CLM-2026-0042\n' >"$home/sample/assignment.mie"
# shellcheck source=scripts/sample_assignment.sh
source "$(dirname "$0")/sample_assignment.sh"
seed_sample_assignment "$server" "$home/server" '{DEMO-ASSIGNMENT}' "$est" \
  "$home/sample/assignment.mie" '{DEMO-MIE}'

step "start the reference server on loopback"
"$server" --listen 127.0.0.1:0 --data "$home/server" >"$home/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q . "$home/server.log" 2>/dev/null && break; sleep 0.05; done
address=$(head -1 "$home/server.log" | grep -oE '127\.0\.0\.1:[0-9]+')
echo "dataup-server listening on $address"

step "upload: two estimates, two photos (reduced on attach), the printed PDF and a note"
printf 'Customer wants the old parts back.\n' >"$home/sample/notes.txt"
"$cli" upload --server "$address" --assignment '{DEMO-ASSIGNMENT}' --worker '{DEMO-WORKER}' \
  --worker-type 1 --estimate "$est/12345.env" --estimate "$est/67890.ENV" \
  --photo "$home/sample/photos/front.jpg" --photo "$home/sample/photos/REAR.JPG" \
  --pdf "$home/sample/printed/repair_order.pdf" --file "$home/sample/notes.txt"

step "deliver: the assignment into a Mitchell and a CCC import folder (--yes keeps both)"
mkdir -p "$home/import/mitchell" "$home/import/ccc" "$home/import/mie"
"$cli" settings set EMSImportPath1 "$home/import/mitchell" >/dev/null
"$cli" settings set EMSEstPlatform1 "EMS: Mitchell" >/dev/null
"$cli" settings set EMSImportPath2 "$home/import/ccc" >/dev/null
"$cli" settings set EMSEstPlatform2 "EMS: CCC" >/dev/null
"$cli" settings set MIEDelivery "$home/import/mie" >/dev/null
"$cli" --yes deliver --server "$address" --assignment '{DEMO-ASSIGNMENT}'

step "deliver-mie: the MIE file into MIEDelivery"
"$cli" deliver-mie --server "$address" --estimate-guid '{DEMO-MIE}'

step "what the server stored (dump --json)"
kill $server_pid && wait $server_pid 2>/dev/null || true
"$server" dump --data "$home/server" --json >"$home/dump.json"
cat "$home/dump.json"

step "every stored file against the local file it was sent from"
python3 - "$home/dump.json" "$est" "$home/sample" "$XDG_CACHE_HOME/RuvoClient" <<'PY'
import hashlib, json, os, sys
dump, roots = json.load(open(sys.argv[1])), sys.argv[2:]
def sha(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()
local = {}
for root in roots:
    for folder, _, names in os.walk(root):
        for name in names:
            local.setdefault(sha(os.path.join(folder, name)), os.path.join(folder, name))
for tx in dump["transactions"]:
    print("transaction", tx["guid"], tx["state"], len(tx["items"]), "items")
    for f in tx["files"]:
        source = local.get(sha(f["path"]))
        print("  %-58s %8d bytes  %s" % (f["file_name"], f["size"],
              "identical to " + source if source else "NO LOCAL SOURCE"))
PY

step "what the deliveries wrote"
find "$home/import" -type f | sort | while read -r f; do printf '%8d  %s\n' "$(stat -c %s "$f")" "$f"; done
