#!/usr/bin/env bash
# Builds brisken-cli and the shrink benchmark, installs the two peers and the packaged photographs
# when they are missing, and runs the benchmark: ./bench/shrink/run.sh [RUNS]
#
# The photographs are Debian wallpapers: a photographed painting (5640 x 3172) and a nature photo
# (2560 x 1600). The painting is stored progressive; cameras write baseline JPEGs, so it is
# rewritten losslessly as baseline (jpegtran), and measured as stored too.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build}
missing=()
for p in imagemagick libvips-tools libjpeg-turbo-progs mate-backgrounds; do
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
photos=$(mktemp -d)
trap 'rm -rf "$photos"' EXIT
walls=/usr/share/backgrounds/mate
jpegtran -copy all -outfile "$photos/painting-baseline.jpg" "$walls/abstract/Elephants_5640x3172.jpg"
cp "$walls/abstract/Elephants_5640x3172.jpg" "$photos/painting-progressive.jpg"
cp "$walls/nature/Garden.jpg" "$photos/garden-photo.jpg"
"$BUILD/bench/shrink/shrink_bench" "$BUILD/cli/brisken-cli" "${1:-5}" \
  "$photos/painting-baseline.jpg" "$photos/painting-progressive.jpg" "$photos/garden-photo.jpg"
