#!/usr/bin/env bash
# Builds libjpeg-turbo and lcms2 for Windows as static libraries from Debian's source packages, once:
# a later run finds the stamp and does nothing.
#   scripts/windows/deps.sh DEPS_DIR
# DEPS_DIR/prefix then holds include/, lib/ and lib/pkgconfig/ for the Windows build.
#
# The sources come through a private apt configuration made from the machine's own apt sources (the
# same mirrors, "deb-src" for "deb"), so the machine's apt setup stays as it was and no root is
# needed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$deps/prefix
stamp=$prefix/.built
[ -f "$stamp" ] && exit 0
toolchain=$here/../../cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
jobs=$(nproc)

apt_dir=$deps/apt
rm -rf "$apt_dir" "$deps/src"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/archives/partial" "$deps/src"
: >"$apt_dir/sources.list"
. /etc/os-release
# The machine's own "deb" entries for its release, both one-line and deb822 forms, as "deb-src".
shopt -s nullglob
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n "s/^[[:space:]]*deb[[:space:]]\(.*[[:space:]]${VERSION_CODENAME}[-[:alnum:]]*[[:space:]].*\)/deb-src \1/p" \
    "$f" >>"$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  awk -v codename="$VERSION_CODENAME" '
    function flush() { if (stanza != "" && stanza ~ ("Suites:[^\n]*" codename)) printf "%s\n", stanza; stanza = "" }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { stanza = stanza "Types: deb-src\n"; next }
    { stanza = stanza $0 "\n" }
    END { flush() }' "$f" >"$apt_dir/parts/$(basename "$f")"
done
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_opts[@]}" update -qq
(cd "$deps/src" && apt-get "${apt_opts[@]}" source -qq libjpeg-turbo lcms2 >/dev/null)

jpeg_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
lcms_src=$(find "$deps/src" -maxdepth 1 -type d -name 'lcms2-*' | head -1)
[ -n "$jpeg_src" ] && [ -n "$lcms_src" ] || { echo "deps: sources not found in $deps/src" >&2; exit 1; }

cmake -S "$jpeg_src" -B "$deps/build/libjpeg-turbo" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
  -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON -Wno-dev >/dev/null
cmake --build "$deps/build/libjpeg-turbo" -j"$jobs" --target install >/dev/null

mkdir -p "$deps/build/lcms2"
(cd "$deps/build/lcms2" &&
  "$lcms_src/configure" --host=$triple CC=$triple-gcc-posix --prefix="$prefix" --enable-static \
    --disable-shared --without-jpeg --without-tiff --without-zlib -q >/dev/null &&
  make -s -j"$jobs" -C src install >/dev/null && make -s -C include install >/dev/null &&
  make -s install-pkgconfigDATA >/dev/null)
touch "$stamp"
echo "deps: libjpeg-turbo and lcms2 for Windows in $prefix"
