#!/usr/bin/env bash
# ./do demo         - install what is missing, build, and run the agent against sample data
# ./do desktop      - install what is missing, build, and open the desktop agent on a sample
#                    workstation that its sample page drives
# ./do test         - install what is missing, build once, and run every test but the fuzz pass
# ./do build        - install what is missing and build (warnings are errors)
# ./do windows      - install what is missing and cross-build the Windows programs and their MSIs
#                    into build-windows/bin (MinGW-w64; libjpeg-turbo and lcms2 built once from
#                    source)
# ./do asan         - build the tests with AddressSanitizer and UBSan into build-asan and run them
# ./do format-check - fail when a source file differs from what clang-format makes of it
# ./do screenshots  - draw every window with sample data into docs/screenshots, at 100 % and 200 %
#                    (the Win32 windows, under Wine, into docs/screenshots/windows)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config clang clang-format libclang-rt-14-dev libgtest-dev
  libcurl4-openssl-dev libssl-dev libjpeg62-turbo-dev libturbojpeg0-dev liblcms2-dev libsqlite3-dev
  libxxhash-dev libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev python3 openssl curl
  libboost1.81-dev chromium python3-websocket qt6-base-dev xvfb xauth)
# Only for the Windows build and its tests under Wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 libwine-dev nasm msitools wixl
  dpkg-dev procps)
BUILD=${BUILD_DIR:-build}
WINDOWS_BUILD=${WINDOWS_BUILD_DIR:-build-windows}
ASAN_BUILD=${ASAN_BUILD_DIR:-build-asan}
JOBS=$(nproc)

# install_missing [PACKAGE...]: the given packages, or the Linux build's list.
install_missing() {
  local wanted=("$@") missing=()
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  # Another apt run may hold dpkg's lock for a while: wait for it rather than fail.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    "${missing[@]}" >/dev/null
}

build() {
  install_missing
  cmake -S . -B "$BUILD" -G Ninja -DBRISKEN_WERROR=ON >/dev/null
  cmake --build "$BUILD" -j"$JOBS"
}

# The Windows tree needs the Linux one for the reference server its tests post to.
windows() {
  install_missing "${WINDOWS_PACKAGES[@]}"
  bash scripts/windows/deps.sh "$WINDOWS_BUILD/deps"
  cmake -S . -B "$WINDOWS_BUILD" -G Ninja -DBRISKEN_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DBRISKEN_WINDOWS_DEPS="$(realpath -m "$WINDOWS_BUILD/deps/prefix")" \
    -DBRISKEN_HOST_BUILD_DIR="$(realpath -m "$BUILD")" >/dev/null
  cmake --build "$WINDOWS_BUILD" -j"$JOBS"
}

# The sanitizer tree holds what the tests run (the test programs, brisken-cli, the server, the
# poster library); benchmarks and the clang fuzz target stay out of it.
asan() {
  install_missing
  cmake -S . -B "$ASAN_BUILD" -G Ninja -DBRISKEN_WERROR=ON -DBRISKEN_SANITIZE=ON \
    -DBRISKEN_BENCH=OFF -DBRISKEN_FUZZ=OFF >/dev/null
  cmake --build "$ASAN_BUILD" -j"$JOBS"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0" \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure -j"$JOBS"
}

format_check() {
  install_missing
  git ls-files -z -- '*.cc' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror
}

case "${1:-}" in
  build) build ;;
  test)
    build
    windows
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" -LE fuzz
    ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j"$JOBS" -L windows
    ;;
  windows)
    windows
    ls "$WINDOWS_BUILD/bin"
    ;;
  asan) asan ;;
  screenshots)
    build
    rm -rf docs/screenshots
    # The view tests draw each window at 100 % and at 200 %.
    BRISKEN_SCREENSHOT_DIR="$PWD/docs/screenshots" \
      ctest --test-dir "$BUILD" -L desktop -E 'windows_under_xvfb|second_agent' >/dev/null
    # The Win32 windows, drawn by their tests under Wine at both scales.
    windows
    install_missing imagemagick
    BRISKEN_SCREENSHOT_DIR="$PWD/docs/screenshots/windows" \
      ctest --test-dir "$WINDOWS_BUILD" -L windows -R '^(win_ui|picker_windows)(_2x)?$' >/dev/null
    ls docs/screenshots docs/screenshots/windows
    ;;
  format-check) format_check ;;
  demo)
    build
    BUILD_DIR="$BUILD" bash scripts/demo.sh
    ;;
  desktop)
    build
    BUILD_DIR="$BUILD" bash scripts/desktop.sh
    ;;
  *)
    echo "usage: ./do demo | desktop | test | build | windows | asan | format-check | screenshots" >&2
    exit 2
    ;;
esac
