#!/usr/bin/env bash
# ./do demo  - install what is missing, build, and run the agent against sample data
# ./do test  - install what is missing, build once, and run every test
# ./do build - install what is missing and build
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config clang libclang-rt-14-dev libgtest-dev
  libcurl4-openssl-dev libssl-dev libjpeg62-turbo-dev libturbojpeg0-dev libsqlite3-dev
  libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev python3 openssl curl
  libboost1.81-dev chromium python3-websocket)
BUILD=${BUILD_DIR:-build}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

build() {
  install_missing
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S . -B "$BUILD" -G Ninja -DBRISKEN_WERROR=$werror >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

case "${1:-}" in
  build) build ;;
  test)
    build
    ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
    ;;
  demo)
    build
    BUILD_DIR="$BUILD" bash scripts/demo.sh
    ;;
  *)
    echo "usage: ./do demo | test | build" >&2
    exit 2
    ;;
esac
