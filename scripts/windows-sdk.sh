#!/usr/bin/env bash
# Makes the libraries that the Windows build of Vendrola links against, cross-built
# for 64-bit Windows with Debian's mingw-w64 from Debian's own source packages:
#   qt/      Qt 6.4.2 (qtbase: Core, Gui, Widgets, Test), shared, release
#   prefix/  libjpeg-turbo 2.1.5 (static, SIMD) with djpeg.exe and cjpeg.exe,
#            GoogleTest and Google Benchmark (static)
# The result is kept in ${XDG_CACHE_HOME:-$HOME/.cache}/vendrola/windows-sdk/<key>,
# where the key names the two source versions and the hash of this script and
# cmake/mingw-w64.cmake, so a changed recipe makes a new folder and a second run finds the old one and stops.
# Without a cache, a prebuilt archive of the same libraries in ../shared/windows-sdk/
# beside the repository is unpacked instead of building Qt (which takes about
# 40 minutes on two cores).
#
#   scripts/windows-sdk.sh            make the SDK if needed; prints its folder last
#   scripts/windows-sdk.sh --folder   prints the folder it uses (made or not)
#   scripts/windows-sdk.sh --at-hand  exits 0 when a cache or the archive is there,
#                                     so that nothing but unpacking would be needed
#   scripts/windows-sdk.sh --from-source   never unpacks the archive
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
script="$repo/scripts/windows-sdk.sh"

qt_version=6.4.2
jpeg_version=2.1.5

# The recipe is this script and the toolchain file it builds with.
hash="$(cat "$script" "$repo/cmake/mingw-w64.cmake" | sha256sum | cut -c1-16)"
key="qt${qt_version}-jpeg${jpeg_version}-${hash}"
sdk="${XDG_CACHE_HOME:-$HOME/.cache}/vendrola/windows-sdk/$key"
archive="$(ls "$repo"/../shared/windows-sdk/*.tar.xz 2>/dev/null | head -n1 || true)"

from_source=0
case "${1:-}" in
  --folder) echo "$sdk"; exit 0 ;;
  --at-hand) [ -f "$sdk/.complete" ] || [ -n "$archive" ]; exit $? ;;
  --from-source) from_source=1 ;;
  "") ;;
  *) echo "usage: $0 [--folder|--at-hand|--from-source]" >&2; exit 2 ;;
esac

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
# shellcheck source=scripts/lib.sh
source "$repo/scripts/lib.sh"

# What building with the SDK and running the result needs, also when it comes
# from the archive.
install_missing g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 xvfb cmake ninja-build \
  qt6-base-dev qt6-base-dev-tools

if [ -f "$sdk/.complete" ]; then
  echo "$sdk"
  exit 0
fi

# A folder left by a run that did not finish is made again from the start.
rm -rf "$sdk"
mkdir -p "$sdk"
work="$(mktemp -d "${TMPDIR:-/tmp}/vendrola-windows-sdk.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The cross builds below use the project's own toolchain file, as the
# Windows build of the program does.
toolchain="$repo/cmake/mingw-w64.cmake"

# apt-get source needs a deb-src entry for the suite the machine runs.
ensure_deb_src() {
  [ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ] && return 0
  . /etc/os-release
  local uri
  uri="$(grep -hoE '^URIs: *[^ ]+' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 | awk '{print $2}')"
  [ -n "$uri" ] || uri="$(awk '$1 == "deb" && $3 == "'"$VERSION_CODENAME"'" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "${uri:-http://deb.debian.org/debian}" "$VERSION_CODENAME" "$VERSION_CODENAME" |
    "${sudo[@]}" tee /etc/apt/sources.list.d/vendrola-src.sources >/dev/null
  "${sudo[@]}" apt-get update -qq
}

cross_cmake() {  # source build install [options...]
  local src="$1" build="$2" install="$3"
  shift 3
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVENDROLA_WINDOWS_SDK_BUILD=ON -DVENDROLA_WINDOWS_SDK="$sdk" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$install" "$@"
  cmake --build "$build" -j"$(nproc)"
  cmake --install "$build"
}

if [ "$from_source" -eq 0 ] && [ -n "$archive" ]; then
  echo "Unpacking $archive"
  tar -xJf "$archive" -C "$sdk"
else
  install_missing dpkg-dev nasm googletest
  ensure_deb_src
  (cd "$work" && apt-get source -qq --download-only qt6-base libjpeg-turbo benchmark &&
    for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" >/dev/null; done)
  qtsrc="$(ls -d "$work"/qt6-base-${qt_version}* 2>/dev/null | head -n1)"
  jpegsrc="$(ls -d "$work"/libjpeg-turbo-${jpeg_version}* 2>/dev/null | head -n1)"
  if [ -z "$qtsrc" ] || [ -z "$jpegsrc" ]; then
    echo "This suite's sources are not qt6-base $qt_version and libjpeg-turbo $jpeg_version: $(ls "$work" | tr '\n' ' ')" >&2
    exit 1
  fi

  # The +dfsg source lacks the wintab headers, hence no tablet events.
  # FEATURE_opengl=OFF alone leaves the dynamic OpenGL path of the windows plugin
  # on, which then fails to compile: INPUT_opengl=no turns off all of OpenGL as
  # 'configure -no-opengl' does. Without Direct2D, Qt Gui leaves out the
  # DirectWrite font database that the plugin would still pick: directwrite3 off.
  cross_cmake "$qtsrc" "$work/qt-build" "$sdk/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_opengl=OFF \
    -DINPUT_opengl=no -DFEATURE_directwrite3=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON \
    -DFEATURE_gui=ON -DFEATURE_style_fusion=ON -DFEATURE_style_windows=ON

  cross_cmake "$jpegsrc" "$work/jpeg-build" "$sdk/prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
  [ -f "$sdk/prefix/bin/djpeg.exe" ] && [ -f "$sdk/prefix/bin/cjpeg.exe" ]

  cross_cmake /usr/src/googletest "$work/gtest-build" "$sdk/prefix" -Dgtest_disable_pthreads=OFF
fi

# Google Benchmark is not in the archive; it builds in a minute from Debian's source.
if [ ! -f "$sdk/prefix/lib/libbenchmark.a" ]; then
  install_missing dpkg-dev
  if [ -z "$(ls -d "$work"/benchmark-* 2>/dev/null)" ]; then
    ensure_deb_src
    (cd "$work" && apt-get source -qq --download-only benchmark &&
      dpkg-source --no-check -x benchmark_*.dsc >/dev/null)
  fi
  bmsrc="$(ls -d "$work"/benchmark-* | head -n1)"
  # Without git its version must be given, as Debian's package does.
  cross_cmake "$bmsrc" "$work/benchmark-build" "$sdk/prefix" -DGIT_VERSION="${bmsrc##*-}" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF -DBUILD_SHARED_LIBS=OFF
fi

touch "$sdk/.complete"
echo "$sdk"
