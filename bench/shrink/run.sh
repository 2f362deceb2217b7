#!/usr/bin/env bash
# Builds brisken-cli and the shrink benchmark, installs the two peers when they are missing, and
# runs the benchmark: ./bench/shrink/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build}
missing=()
for p in imagemagick libvips-tools; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j1 --target brisken-cli shrink_bench
"$BUILD/bench/shrink/shrink_bench" "$BUILD/cli/brisken-cli" "${1:-5}"
