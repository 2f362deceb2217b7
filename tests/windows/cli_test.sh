#!/usr/bin/env bash
# brisken-cli.exe the way a shop's script runs it, beside the reference server (under
# with_dataup.sh), on a sample workstation made by the Linux build: a setting written and read
# back, the estimates listed, a photo reduced to the same bytes the Linux program makes of it, and
# an estimate uploaded and committed byte for byte.
#   cli_test.sh HOST_BUILD_DIR WINE_RUN BRISKEN_CLI_EXE
set -euo pipefail
host=$1 wine_run=$2 cli=$3
data=${BRISKEN_DATAUP_DATA#Z:}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host/tests/demo/make_sample_data" "$work/sample" >/dev/null
estimates="$work/sample/estimates"

fail() {
  echo "cli_test.sh: $*" >&2
  exit 1
}
# The program's output with Windows line ends made plain.
cli() { "$wine_run" "$cli" "$@" | tr -d '\r'; }

cli settings set EMSExportPath1 "Z:$estimates" >/dev/null
# Kept as the absolute Windows path.
cli settings | grep -qxF "EMSExportPath1=Z:${estimates//\//\\}" || fail "the setting was not kept"
cli settings list | grep -q "^EMSExportPath1: EMS estimate folder 1" || fail "settings list"

listed=$(cli estimate list)
for claim in CLM-2026-0042 CLM-2026-0057; do
  grep -q "$claim" <<<"$listed" || fail "estimate list lacks $claim: $listed"
done

# The Linux program keeps its settings in the throw-away folder, not in the user's.
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  BRISKEN_WINDIR="$work/windir" "$host/cli/brisken-cli" photo shrink \
  "$work/sample/photos/front.jpg" "$work/linux.jpg" >/dev/null
cli photo shrink "Z:$work/sample/photos/front.jpg" "Z:$work/windows.jpg" >/dev/null
cmp "$work/linux.jpg" "$work/windows.jpg" || fail "the reduced photos differ"

"$host/server/dataup-server" seed-assignment --data "$data" --guid "{A}" >/dev/null
cli --yes upload --server "$BRISKEN_DATAUP_SERVER" --assignment "{A}" --worker "{W}" \
  --worker-type 7 --estimate "Z:$estimates/12345.env" >"$work/upload.out" ||
  fail "upload: $(cat "$work/upload.out")"
"$host/server/dataup-server" dump --data "$data" | python3 -c '
import json, os, sys
folder = sys.argv[1]
tx = json.load(sys.stdin)["transactions"][0]
assert tx["state"] == "committed", tx["state"]
assert [item["kind"] for item in tx["items"]] == ["estimate"], tx["items"]
sent = {open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)
        if n.lower().startswith("12345")}
stored = [open(f["path"], "rb").read() for f in tx["files"]]
assert stored and all(data in sent for data in stored), "a stored file differs from the set"
print("committed:", len(stored), "estimate files, byte for byte")
' "$estimates"
