#!/usr/bin/env bash
# Runs the automation client beside the reference server (under with_dataup.sh): seeds the
# assignment "{A}" with a MIE part, lets the client write an estimate set and move it to the server
# through Brisken.exe, and deliver the assignment into a folder; then checks in the server's dump
# that the committed transaction holds that set's files byte for byte.
#   automation_test.sh DATAUP_SERVER WINE_RUN CLIENT
set -euo pipefail
server_bin=$1 wine_run=$2 client=$3
data=${BRISKEN_DATAUP_DATA#Z:}
work=$(mktemp -d) parts=$(mktemp -d) delivery=$(mktemp -d)
trap 'rm -rf "$work" "$parts" "$delivery"' EXIT
printf 'MIE\r\n\x1a\x00ok' >"$parts/mie"
printf 'envelope' >"$parts/env"
"$server_bin" seed-assignment --data "$data" --guid "{A}" --claim CLM-1 --policy POL-9 \
  --company "Acme Mutual" --basename B1 --part "EMSEnvelope=$parts/env" \
  --part "MIEassign=$parts/mie" >/dev/null
BRISKEN_TEST_WORK="Z:$work" BRISKEN_TEST_MIE="Z:$parts/mie" BRISKEN_TEST_DELIVERY="Z:$delivery" \
  "$wine_run" "$client"
"$server_bin" dump --data "$data" | python3 -c '
import json, os, sys
work = sys.argv[1]
tx = json.load(sys.stdin)["transactions"][0]
assert tx["state"] == "committed", tx["state"]
kinds = [item["kind"] for item in tx["items"]]
assert kinds == ["estimate"], kinds
sent = {open(os.path.join(work, name), "rb").read() for name in os.listdir(work)}
stored = [open(f["path"], "rb").read() for f in tx["files"]]
assert len(stored) == len(sent), (len(stored), len(sent))
assert all(data in sent for data in stored), "a stored file differs from what was sent"
print("committed:", len(stored), "estimate files, byte for byte")
' "$work"
