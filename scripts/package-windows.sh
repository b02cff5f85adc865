#!/usr/bin/env bash
# Makes the portable Windows package, Vendrola-<version>-win64.zip: both
# programs, Qt's libraries with the windows platform plugin and the style
# plugin, and the mingw-w64 runtime, cross-built with the windows-mingw
# preset in build-mingw-package/ and left in build-mingw-package/packages/.
#   scripts/package-windows.sh           make the package
#   scripts/package-windows.sh --check   then unpack it into a fresh wine
#     prefix with nothing else, start the program on a virtual display and
#     keep a screenshot (build-mingw-package/packages/vendrola-wine.png), and
#     have the companion code a BMP, which must come out byte for byte as the
#     Linux build's companion codes it.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = "--check" ] && check=1

VENDROLA_WINDOWS_SDK="$(scripts/windows-sdk.sh | tail -n1)"
export VENDROLA_WINDOWS_SDK
cmake --preset windows-mingw -B build-mingw-package -DVENDROLA_BUILD_TESTS=OFF \
  -DVENDROLA_BUILD_BENCH=OFF
cmake --build build-mingw-package -j"$(nproc)"
(cd build-mingw-package && cpack -G ZIP)
zip_file="$(ls "$PWD"/build-mingw-package/packages/Vendrola-*-win64.zip)"
echo "$zip_file"

# Every library the package holds is named in its notices, with its licence.
notices=packaging/windows/THIRD-PARTY-NOTICES.txt
unnamed=""
while read -r dll; do
  grep -qF "$(basename "$dll")" "$notices" || unnamed+=" $dll"
done < <(cmake -E tar tf "$zip_file" | grep -i '\.dll$')
if [ -n "$unnamed" ]; then
  echo "Not named in $notices:$unnamed" >&2
  exit 1
fi
[ "$check" -eq 1 ] || exit 0

# ImageMagick's import takes the screenshots.
if ! command -v import >/dev/null || ! command -v identify >/dev/null; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends imagemagick
fi

# The Linux companion to compare with.
cmake -S . -B build-lote -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDROLA_BUILD_UI=OFF \
  -DVENDROLA_BUILD_TESTS=OFF -DVENDROLA_BUILD_BENCH=OFF >/dev/null
cmake --build build-lote -j"$(nproc)" --target vendrola-lote

work="$(mktemp -d "${TMPDIR:-/tmp}/vendrola-zip.XXXXXX")"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
xvfb_pid=""
program_pid=""
finish() {
  local status=$?
  # Everything below runs, whatever fails.
  set +e
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

(cd "$work" && cmake -E tar xf "$zip_file")
folder="$(ls -d "$work"/Vendrola-*-win64)"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1

started=$(date +%s.%N)
/usr/lib/wine/wine64 "$folder/vendrola.exe" >"$work/program.log" 2>&1 &
program_pid=$!
shown=""
for _ in $(seq 120); do
  sleep 0.5
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "The program ended by itself:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  # The window is there once the screen is no longer one colour.
  import -window root "$work/screen.png" 2>/dev/null || continue
  if [ "$(identify -format '%k' "$work/screen.png" 2>/dev/null || echo 1)" != 1 ]; then
    shown=$(date +%s.%N)
    break
  fi
done
[ -n "$shown" ] || { echo "No window appeared." >&2; exit 1; }
sleep 2
screenshot="$PWD/build-mingw-package/packages/vendrola-wine.png"
import -window root "$screenshot"
awk -v a="$started" -v b="$shown" -v f="$screenshot" \
  'BEGIN { printf "The main window appeared after %.1f s; screenshot: %s\n", b - a, f }'

# The companion codes a BMP of the repository as the Linux one does.
mkdir -p "$work/lin" "$work/win"
echo 4711 >"$work/senha.txt"
build-lote/app/lote/vendrola-lote codificar --senha-arquivo "$work/senha.txt" \
  --saida "$work/lin" resources/logo.bmp </dev/null
cp resources/logo.bmp "$work/logo.bmp"
(cd "$work" && /usr/lib/wine/wine64 "$folder/vendrola-lote.exe" codificar \
  --senha-arquivo senha.txt --saida win logo.bmp </dev/null)
cmp "$work/lin/logo.bmp" "$work/win/logo.bmp"
if cmp -s resources/logo.bmp "$work/win/logo.bmp"; then
  echo "The companion left the picture as it was." >&2
  exit 1
fi
echo "The Windows companion codes logo.bmp byte for byte as the Linux one does."
