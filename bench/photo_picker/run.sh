#!/usr/bin/env bash
# Builds and runs the photo picker benchmark: ./bench/photo_picker/run.sh [RUNS]
# The 500 photos are made on the first run and kept under the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build}
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j1 --target photo_picker_bench
"$BUILD/bench/photo_picker/photo_picker_bench" "$BUILD/bench/photo_picker/photos-4000x3000" "${1:-9}"
