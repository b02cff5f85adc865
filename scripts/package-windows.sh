#!/usr/bin/env bash
# Makes the two Windows packages, cross-built with the windows-mingw preset
# in build-mingw-package/ and left in build-mingw-package/packages/:
#   Vendrola-<version>-win64.zip   portable: unpack anywhere and start
#   Vendrola-<version>-win64.exe   installer (NSIS): Program Files\Vendrola,
#                                  Start menu, "Apps & features", uninstaller
# Both hold the two programs, Qt's libraries with the windows platform and
# style plugins, Qt's Portuguese translation, the mingw-w64 runtime, the
# licence and the third-party notices.
#   scripts/package-windows.sh           make the packages
#   scripts/package-windows.sh --check   then, in a fresh wine prefix on a
#     virtual display: install silently (/S), check the uninstall entry and
#     the Start menu shortcut, start the program through the shortcut and
#     keep a screenshot (build-mingw-package/packages/vendrola-installed.png),
#     have the installed companion code a BMP, which must come out byte for
#     byte as the Linux build's companion codes it, and uninstall silently:
#     nothing of the program may be left (files, Start menu entry, registry
#     keys). The ZIP must hold the same files as the installed folder.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = "--check" ] && check=1

# shellcheck source=scripts/lib.sh
source scripts/lib.sh
# makensis makes the installer; Qt's translation comes from Debian's.
install_missing nsis qt6-translations-l10n

VENDROLA_WINDOWS_SDK="$(scripts/windows-sdk.sh | tail -n1)"
export VENDROLA_WINDOWS_SDK
# shellcheck disable=SC2046 # sdk_fresh prints one word or nothing
cmake --preset windows-mingw-package $(sdk_fresh build-mingw-package)
cmake --build --preset windows-mingw-package -j"$(nproc)"
rm -f build-mingw-package/packages/Vendrola-*-win64.*
(cd build-mingw-package && cpack)
zip_file="$(ls "$PWD"/build-mingw-package/packages/Vendrola-*-win64.zip)"
installer="$(ls "$PWD"/build-mingw-package/packages/Vendrola-*-win64.exe)"
echo "$zip_file"
echo "$installer"

# Every library the packages hold is named in the notices, with its licence.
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
install_missing imagemagick

# The Linux companion to compare with.
cmake --preset linux-lote >/dev/null
cmake --build --preset linux-lote -j"$(nproc)"

work="$(mktemp -d "${TMPDIR:-/tmp}/vendrola-package.XXXXXX")"
# No Linux menu entries for the shortcuts of this throw-away prefix.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
wine=/usr/lib/wine/wine64
xvfb_pid=""
finish() {
  local status=$?
  # Everything below runs, whatever fails.
  set +e
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM
fail() {
  echo "$*" >&2
  exit 1
}

start_xvfb "$work" 1024x768x24 -br
"$wine" wineboot -i >/dev/null 2>&1

# Silent installation, for the whole machine.
"$wine" "$installer" /S
/usr/lib/wine/wineserver -w
drive_c="$WINEPREFIX/drive_c"
folder="$drive_c/Program Files/Vendrola"
[ -f "$folder/vendrola.exe" ] || fail "Nothing was installed in Program Files\\Vendrola."
echo "Installed:"
(cd "$folder" && find . -type f | sort | sed 's|^\./|  |')

# The ZIP holds what the installer put there, its uninstaller aside.
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip_file")
zip_folder="$(ls -d "$work"/zip/Vendrola-*-win64)"
diff <(cd "$zip_folder" && find . -type f | sort) \
  <(cd "$folder" && find . -type f ! -name Uninstall.exe | sort) ||
  fail "The ZIP and the installed folder differ."
cmp "$zip_folder/vendrola.exe" "$folder/vendrola.exe" || fail "The two packages' programs differ."

# The entry of "Apps & features".
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vendrola'
entry="$("$wine" reg query "$key" 2>/dev/null | tr -d '\r')"
echo "$entry"
for value in "DisplayName	REG_SZ	Vendrola" "Publisher	REG_SZ	Vendrola" \
  "DisplayVersion	REG_SZ	$(sed -n 's/^project(Vendrola VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
  'DisplayIcon	REG_SZ	C:\Program Files\Vendrola\vendrola.exe' \
  'UninstallString	REG_SZ	"C:\Program Files\Vendrola\Uninstall.exe"' "EstimatedSize	REG_DWORD	0x"; do
  grep -qF "$(tr '\t' ' ' <<<"$value" | sed 's/  */ /g')" <<<"$(sed 's/  */ /g;s/\t/ /g' <<<"$entry")" ||
    fail "The uninstall entry lacks: $value"
done
size_kib=$(( $(sed -n 's/.*EstimatedSize[[:space:]]*REG_DWORD[[:space:]]*\(0x[0-9a-fA-F]*\).*/\1/p' <<<"$entry") ))
[ "$size_kib" -ge $(( $(du -sk "$folder" | cut -f1) / 2 )) ] || fail "EstimatedSize ($size_kib KiB) is too small."

# The Start menu shortcut, for every user, leads to the window program.
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vendrola/Vendrola.lnk"
[ -f "$shortcut" ] || fail "No Start menu shortcut: $(find "$drive_c/ProgramData" -name '*.lnk')"
strings -a -e l "$shortcut" | grep -qiF 'C:\Program Files\Vendrola\vendrola.exe' ||
  strings -a "$shortcut" | grep -qiF 'C:\Program Files\Vendrola\vendrola.exe' ||
  fail "The shortcut does not lead to C:\\Program Files\\Vendrola\\vendrola.exe."

# The program, started through the shortcut as a user would.
started=$(date +%s.%N)
"$wine" start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vendrola\Vendrola.lnk' \
  >"$work/program.log" 2>&1
shown=""
for _ in $(seq 120); do
  sleep 0.5
  # The window is there once the screen is no longer one colour.
  import -window root "$work/screen.png" 2>/dev/null || continue
  if [ "$(identify -format '%k' "$work/screen.png" 2>/dev/null || echo 1)" != 1 ]; then
    shown=$(date +%s.%N)
    break
  fi
done
[ -n "$shown" ] || { cat "$work/program.log" >&2; fail "No window appeared."; }
sleep 2
screenshot="$PWD/build-mingw-package/packages/vendrola-installed.png"
import -window root "$screenshot"
awk -v a="$started" -v b="$shown" -v f="$screenshot" \
  'BEGIN { printf "The main window appeared after %.1f s; screenshot: %s\n", b - a, f }'
pgrep -f 'vendrola\.exe' >/dev/null || fail "The program did not keep running."

# The installed companion codes a BMP of the repository as the Linux one does.
mkdir -p "$work/lin" "$work/win"
echo 4711 >"$work/senha.txt"
build-lote/app/lote/vendrola-lote codificar --senha-arquivo "$work/senha.txt" \
  --saida "$work/lin" resources/logo.bmp </dev/null
cp resources/logo.bmp "$work/logo.bmp"
(cd "$work" && "$wine" "$folder/vendrola-lote.exe" codificar --senha-arquivo senha.txt \
  --saida win logo.bmp </dev/null)
cmp "$work/lin/logo.bmp" "$work/win/logo.bmp"
cmp -s resources/logo.bmp "$work/win/logo.bmp" && fail "The companion left the picture as it was."
echo "The installed companion codes logo.bmp byte for byte as the Linux one does."

# The program ends, and the silent uninstaller leaves nothing of it.
"$wine" taskkill /im vendrola.exe /f >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w
"$wine" "$folder/Uninstall.exe" /S
# The uninstaller goes on from a copy of itself; the wait is for that too.
/usr/lib/wine/wineserver -w
left=""
[ -e "$folder" ] && left+=" $(cd "$folder" && find . | tr '\n' ' ')"
[ -e "$(dirname "$shortcut")" ] && left+=" the Start menu folder"
"$wine" reg query "$key" >/dev/null 2>&1 && left+=" $key"
"$wine" reg query 'HKLM\Software\Vendrola' >/dev/null 2>&1 && left+=" HKLM\\Software\\Vendrola"
[ -z "$left" ] || fail "Left after uninstalling:$left"
echo "Uninstalled: no file, Start menu entry or registry key of the program is left."
