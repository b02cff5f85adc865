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
#     the registry's software keys, the environment and the files must be
#     as they were. The ZIP must hold the same files as the installed
#     folder. Then the machine PATH at five lengths around NSIS's 1,024
#     characters: installed with /PATH, again, and uninstalled.
# SHA256SUMS beside the packages gives their sums: they are not signed.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = "--check" ] && check=1

# shellcheck source=scripts/lib.sh
source scripts/lib.sh
# makensis makes the installer; Qt's translation comes from Debian's;
# python3 checks the notices.
install_missing nsis qt6-translations-l10n python3

VENDROLA_WINDOWS_SDK="$(scripts/windows-sdk.sh | tail -n1)"
export VENDROLA_WINDOWS_SDK
# shellcheck disable=SC2046 # sdk_fresh prints one word or nothing
cmake --preset windows-mingw-package $(sdk_fresh build-mingw-package)
cmake --build --preset windows-mingw-package -j"$(nproc)"
rm -f build-mingw-package/packages/Vendrola-*-win64.*
(cd build-mingw-package && cpack)
zip_file="$(ls "$PWD"/build-mingw-package/packages/Vendrola-*-win64.zip)"
installer="$(ls "$PWD"/build-mingw-package/packages/Vendrola-*-win64.exe)"
# The packages are not signed: users check them against these sums.
(cd build-mingw-package/packages && sha256sum "$(basename "$zip_file")" "$(basename "$installer")" \
  >SHA256SUMS)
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

# The notices cover every third-party part of the shipped Qt modules that
# Qt's own attributions (qt_attribution.json in its source) list; the
# exact source of that Qt goes beside the packages, with how to replace it.
qt_source="$(scripts/qt-source.sh | tail -n1)"
attributions="$(mktemp -d "${TMPDIR:-/tmp}/vendrola-attributions.XXXXXX")"
tar -xJf "$qt_source"/qt6-base_*.orig.tar.xz -C "$attributions" --wildcards '*/qt_attribution.json'
python3 packaging/windows/check-notices.py "$attributions"/qtbase-* "$notices" ||
  { rm -rf "$attributions"; exit 1; }
rm -rf "$attributions"
source_folder="${zip_file%.zip}-qt-source"
rm -rf "$source_folder"
mkdir "$source_folder"
cp "$qt_source"/*.dsc "$qt_source"/*.tar.xz packaging/windows/QT-SOURCE.txt "$source_folder/"
(cd "$source_folder" && grep -E '^  [0-9a-f]{64}  ' QT-SOURCE.txt | sed 's/^  //' | sha256sum -c --quiet) ||
  { echo "Qt's source files are not those QT-SOURCE.txt names." >&2; exit 1; }
echo "$source_folder"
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
# Waits until wine is idle; there may be no server left to wait for.
wait_for_wine() {
  /usr/lib/wine/wineserver -w || true
}

start_xvfb "$work" 1024x768x24 -br
"$wine" wineboot -i >/dev/null 2>&1
wait_for_wine

drive_c="$WINEPREFIX/drive_c"
folder="$drive_c/Program Files/Vendrola"
install_dir='C:\Program Files\Vendrola'
env_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vendrola'
version="$(sed -n 's/^project(Vendrola VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

# What the machine holds that an installer may change: the registry's
# software keys and the environment, as reg exports them, and the files
# outside wine's own folders.
snapshot() {  # file
  local key n=0
  : >"$1"
  for key in 'HKLM\Software' 'HKCU\Software' "$env_key"; do
    n=$((n + 1))
    "$wine" reg export "$key" "$work/export-$n.reg" /y >/dev/null 2>&1 || true
    iconv -f UTF-16 -t UTF-8 "$work/export-$n.reg" | tr -d '\r' >>"$1"
  done
  (cd "$drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print |
    sort) >>"$1"
}
# The machine's PATH as reg shows it: its type, a blank, its value.
machine_path() {
  "$wine" reg query "$env_key" /v Path | tr -d '\r' |
    sed -n 's/^ *Path *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
set_machine_path() {  # type value
  "$wine" reg add "$env_key" /v Path /t "$1" /d "$2" /f >/dev/null
}
install() {  # options...
  "$wine" "$installer" /S "$@"
  wait_for_wine
  [ -f "$folder/vendrola.exe" ] || fail "Nothing was installed in Program Files\\Vendrola."
}
uninstall() {
  "$wine" "$folder/Uninstall.exe" /S
  # The uninstaller goes on from a copy of itself; the wait is for that too.
  wait_for_wine
}
# The user's state folder, where the program keeps copies of photos whose
# save in place a kill cut short.
local_app_data="$("$wine" cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')"
state="$("$wine" winepath -u "$local_app_data" 2>/dev/null)/Vendrola"

snapshot "$work/before.txt"
# The default program of .bmp files (the type's default value), or
# nothing where the type has none.
bmp_default() {
  "$wine" reg query 'HKCR\.bmp' /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_[A-Z_]* *//p' | grep -vxF '(value not set)' || true
}
bmp_default_before="$(bmp_default)"

# Silent installation, for the whole machine, with the desktop shortcut.
install /DESKTOP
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

# The installer and its uninstaller carry the program's name, version and
# icon, as Explorer's Properties show them.
for exe in "$installer" "$folder/Uninstall.exe"; do
  rc="$(x86_64-w64-mingw32-windres -J coff -i "$exe" -O rc 2>&1)" || fail "No resources in $exe: $rc"
  for want in 'VALUE "ProductName", "Vendrola"' "VALUE \"ProductVersion\", \"$version\"" \
    'VALUE "CompanyName", "Vendrola developers"' '"\060\060\000\000", 1, 32'; do
    grep -qF -- "$want" <<<"$rc" || fail "$(basename "$exe") lacks: $want"
  done
done

# The entry of "Apps & features": no web address while the project has
# none that leads anywhere.
entry="$("$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r')"
echo "$entry"
for value in "DisplayName	REG_SZ	Vendrola" "Publisher	REG_SZ	Vendrola" \
  "DisplayVersion	REG_SZ	$version" \
  'DisplayIcon	REG_SZ	C:\Program Files\Vendrola\vendrola.exe' \
  'UninstallString	REG_SZ	"C:\Program Files\Vendrola\Uninstall.exe"' "EstimatedSize	REG_DWORD	0x"; do
  grep -qF "$(tr '\t' ' ' <<<"$value" | sed 's/  */ /g')" <<<"$(sed 's/  */ /g;s/\t/ /g' <<<"$entry")" ||
    fail "The uninstall entry lacks: $value"
done
if grep -q 'vendrola\.example' <<<"$entry"; then
  fail "The uninstall entry shows the placeholder address."
fi
size_kib=$(( $(sed -n 's/.*EstimatedSize[[:space:]]*REG_DWORD[[:space:]]*\(0x[0-9a-fA-F]*\).*/\1/p' <<<"$entry") ))
[ "$size_kib" -ge $(( $(du -sk "$folder" | cut -f1) / 2 )) ] || fail "EstimatedSize ($size_kib KiB) is too small."

# The Start menu and desktop shortcuts, for every user, lead to the window
# program.
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vendrola/Vendrola.lnk"
desktop_shortcut="$(find "$drive_c/users/Public" -name Vendrola.lnk 2>/dev/null | head -n1)"
for link in "$shortcut" "$desktop_shortcut"; do
  [ -n "$link" ] && [ -f "$link" ] || fail "A shortcut is missing: $(find "$drive_c" -name '*.lnk' | grep -v /windows/)"
  strings -a -e l "$link" | grep -qiF 'C:\Program Files\Vendrola\vendrola.exe' ||
    strings -a "$link" | grep -qiF 'C:\Program Files\Vendrola\vendrola.exe' ||
    fail "$link does not lead to C:\\Program Files\\Vendrola\\vendrola.exe."
done
echo "Shortcuts: $(basename "$(dirname "$shortcut")")/Vendrola.lnk in the Start menu, Vendrola.lnk on the desktop."

# "Abrir com" for BMP photos, the default program of the type untouched.
"$wine" reg query 'HKLM\Software\Classes\.bmp\OpenWithProgids' /v Vendrola.bmp >/dev/null 2>&1 ||
  fail "Vendrola is not among the programs that open .bmp files."
"$wine" reg query 'HKLM\Software\Classes\Applications\vendrola.exe\shell\open\command' /ve 2>/dev/null |
  tr -d '\r' | grep -qF '"C:\Program Files\Vendrola\vendrola.exe" "%1"' ||
  fail "The program's own entry under Applications does not open a file."
[ "$(bmp_default)" = "$bmp_default_before" ] ||
  fail "The default program of .bmp files changed."
echo "\"Abrir com\": Vendrola.bmp among the programs of .bmp files; its default as it was."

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

[ "$(cd "$work" && "$wine" "$folder/vendrola-lote.exe" --version | tr -d '\r')" = "vendrola-lote $version" ] ||
  fail "vendrola-lote --version does not give its name and version."

# The program ends, and the silent uninstaller leaves the machine as it
# was: the registry and the files. The user's state folder goes with it
# while it holds only empty folders.
"$wine" taskkill /im vendrola.exe /f >/dev/null 2>&1 || true
wait_for_wine
mkdir -p "$state/Arquivos anteriores"
uninstall
[ ! -e "$state" ] || fail "The empty state folder was left: $state"
snapshot "$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/changes.txt" ||
  { cat "$work/changes.txt" >&2; fail "The machine is not as it was before installing."; }
echo "Uninstalled: the registry and the files are as they were before installing."

# The machine's PATH, for all users, at lengths on either side of the
# 1,024 characters of the installer's own strings: installed, installed
# again over it, uninstalled. It gains exactly one entry, keeps its type,
# and is back byte for byte at the end. The last uninstallation finds a
# copy of a photo kept in the state folder, which stays.
original_path="$(machine_path)"
path_type="${original_path%% *}"
for length in 100 1023 1024 2000 8000; do
  value="%SystemRoot%\system32;%SystemRoot%"
  for ((i = 0; ${#value} < length; i++)); do value+=";C:\Ferramentas\ferramenta-$i"; done
  value="${value:0:length}"
  set_machine_path REG_EXPAND_SZ "$value"
  before="$(machine_path)"
  [ "$before" = "REG_EXPAND_SZ $value" ] || fail "The test PATH of $length characters was not set."
  install /PATH
  [ "$(machine_path)" = "$before;$install_dir" ] || fail "PATH of $length characters, installed: $(machine_path | head -c 300)"
  install /PATH
  [ "$(machine_path)" = "$before;$install_dir" ] || fail "PATH of $length characters, installed again: $(machine_path | head -c 300)"
  if [ "$length" -eq 8000 ]; then
    mkdir -p "$state/Arquivos anteriores"
    echo "uma foto" >"$state/Arquivos anteriores/foto.bmp"
  fi
  uninstall
  [ "$(machine_path)" = "$before" ] || fail "PATH of $length characters, uninstalled: $(machine_path | head -c 300)"
  echo "PATH of $length characters: one entry added, kept on installing again, and removed exactly."
done
[ -f "$state/Arquivos anteriores/foto.bmp" ] || fail "The uninstaller removed a kept copy: $state/Arquivos anteriores/foto.bmp"
rm -rf "$state"
set_machine_path "$path_type" "${original_path#* }"
echo "The uninstaller kept the state folder that holds a copy of a photo."
