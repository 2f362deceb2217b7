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

step "start the reference server on loopback and register the HTTP poster"
"$build/httppost/pellam-regsvr" "$build/httppost/libpellam.so"
"$server" seed-assignment --data "$home/server" --guid '{DEMO-ASSIGNMENT}' --claim CLM-2026-0042 \
  --policy POL-778899 --company 'Acme Mutual' --basename 12345 \
  --part EMSEnvelope="$home/sample/estimates/12345.env"
"$server" --listen 127.0.0.1:0 --data "$home/server" >"$home/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q . "$home/server.log" 2>/dev/null && break; sleep 0.05; done
address=$(head -1 "$home/server.log" | grep -oE '127\.0\.0\.1:[0-9]+')
echo "dataup-server listening on $address"
post() { "$cli" --json post --server "$address" "$@"; }

step "ReadAssignment: the server knows the claim"
post --page /dataup/ReadAssignment.asp --body $'GUID:{DEMO-ASSIGNMENT}\t'

step "upload one photo in a transaction: begin, write the file, describe it, commit"
tx=$(post --page /dataup/BeginAttachmentTransaction.asp --body $'Code:BEGINTRANS\t' |
  field TransactionGUID)
size=$(stat -c %s "$home/front-640.jpg")
location=$(post --page /dataup/WriteFile.asp \
  --body "FileName:{DEMO-PHOTO}.jpg"$'\t'"TransactionGUID:$tx"$'\t'"FileSize:$size"$'\tFile:' \
  --file "$home/front-640.jpg" | field Location)
echo "stored at $location"
post --page /dataup/InsertImage.asp --body "GUID:{DEMO-IMAGE}"$'\t'"AssignmentGUID:{DEMO-ASSIGNMENT}"$'\t'"TransactionGUID:$tx"$'\t'"WorkerGUID:{DEMO-WORKER}"$'\t'"WorkerTypeID:1"$'\t'"Caption:Front"$'\t'"FileSize:$size"$'\t'"Location:$location"$'\t' >/dev/null
post --page /dataup/CommitAttachmentTransaction.asp --body "TransactionGUID:$tx"$'\t' >/dev/null

step "what the server stored (dump --json)"
kill $server_pid && wait $server_pid 2>/dev/null || true
"$server" dump --data "$home/server" --json
echo
echo "sha256 of the photo sent: $(sha256sum "$home/front-640.jpg" | cut -d' ' -f1)"
