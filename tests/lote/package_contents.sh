#!/usr/bin/env bash
# Makes the Debian package of the build tree with cpack and checks what it
# holds: both programs, the desktop entry, the AppStream description, the
# icons, both manual pages and the package's documents, the libraries it
# depends on, and nothing that belongs to the build only. Then lintian
# checks the package as Debian would (no error, no warning), and appstreamcli
# the installed tree (the description against the desktop entry and icons
# beside it). Last, a file manager's "Abrir com": the installed desktop entry
# offers the program for BMP files and hands it the file's name. Exits 77
# (skipped) where the package cannot be made or checked.
#
#   package_contents.sh BUILD_DIR UI_BUILT
set -euo pipefail
build="$1"
ui_built="$2"

for tool in dpkg-deb dpkg-shlibdeps file lintian appstreamcli gio update-desktop-database; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
case "$ui_built" in
  ON|On|on|TRUE|True|true|1|YES|Yes|yes) ;;
  *) echo "skipped: the window program is not built (VENDROLA_BUILD_UI=$ui_built)"; exit 77 ;;
esac

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
debs=("$out"/*.deb)
[ -f "${debs[0]}" ] || { echo "cpack made no .deb"; cat "$out/cpack.log"; exit 1; }
deb="${debs[0]}"
listing="$(dpkg-deb -c "$deb")"
echo "$listing"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Path of every entry, and the mode of the regular files.
paths="$(awk '{print $6}' <<< "$listing")"
expect_file() {
  grep -qxF "$1" <<< "$paths" || fail "$1 is not in the package"
}
expect_program() {
  expect_file "$1"
  awk -v p="$1" '$6 == p {print $1}' <<< "$listing" | grep -q '^-rwxr-xr-x$' \
    || fail "$1 is not an executable file"
}

expect_program ./usr/bin/vendrola
expect_program ./usr/bin/vendrola-lote
expect_file ./usr/share/applications/vendrola.desktop
for size in 32 48 64 96 128; do
  expect_file "./usr/share/icons/hicolor/${size}x${size}/apps/vendrola.png"
done
expect_file ./usr/share/metainfo/example.vendrola.vendrola.metainfo.xml
for page in vendrola vendrola-lote; do
  grep -qE "^\./usr/share/man/man1/$page\.1(\.gz)?\$" <<< "$paths" \
    || fail "the manual page of $page is not in the package"
done
expect_file ./usr/share/doc/vendrola/copyright
grep -qE '^\./usr/share/doc/vendrola/changelog(\.gz)?$' <<< "$paths" \
  || fail "the change log is not in the package"

# Only what a user needs: no libraries, headers, tests or build files.
stray="$(grep -vE '/$|^\./usr/bin/|^\./usr/share/(applications|icons|man|doc|metainfo)/' <<< "$paths" || true)"
[ -z "$stray" ] || fail "files outside the program's places: $stray"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libjpeg62-turbo libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library"
done

# Debian's own checks. Notes of the "info" kind are shown and pass; the
# README says which are left and why.
echo "lintian:"
lintian --display-info --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
echo "appstreamcli validate-tree:"
tree_report="$(appstreamcli validate-tree --no-net "$out/root" 2>&1)" \
  || fail "appstreamcli rejects the installed tree"
echo "$tree_report"
if grep -qE '^[EW]: ' <<< "$tree_report"; then fail "appstreamcli warns about the installed tree"; fi

# Opened from a file manager, in a session of the test's own. The package's
# trigger indexes the desktop entries by the types of files they open, as
# here; the entry is then one of the programs for BMP files, and claims no
# default (the package holds no list of defaults). Made the default in the
# session's own settings, it is started with the file's name as its one
# argument: a stand-in of the program, first in PATH, writes down what it is
# given.
echo "Abrir com:"
applications="$out/root/usr/share/applications"
[ "$(ls "$applications")" = vendrola.desktop ] || fail "the desktop entries are not just vendrola.desktop"
update-desktop-database "$applications"
session="$out/session"
mkdir -p "$session/config" "$session/data" "$session/bin"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" > "%s/given.part" && mv "%s/given.part" "%s/given"\n' \
  "$session" "$session" "$session" > "$session/bin/vendrola"
chmod +x "$session/bin/vendrola"
in_session() {
  env -i HOME="$session" PATH="$session/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 \
    XDG_DATA_DIRS="$out/root/usr/share:/usr/share" XDG_DATA_HOME="$session/data" \
    XDG_CONFIG_HOME="$session/config" XDG_CONFIG_DIRS="$session/config" "$@"
}
handlers="$(in_session gio mime image/bmp)"
echo "$handlers"
sed -n '/^Registered applications:/,/^[^[:space:]]/p' <<< "$handlers" | grep -qx $'\tvendrola.desktop' \
  || fail "the desktop entry is not among the programs for BMP files"
printf '[Default Applications]\nimage/bmp=vendrola.desktop\n' > "$session/config/mimeapps.list"
photo="$out/minha foto ç.bmp"
printf 'BM' > "$photo"
in_session gio open "$photo" || fail "gio open failed"
# The program is started in the background; it is waited for, ten seconds
# at most.
for _ in $(seq 100); do
  [ -e "$session/given" ] && break
  sleep 0.1
done
if [ -e "$session/given" ]; then
  given="$(tr '\0' '\n' < "$session/given")"
  [ "$given" = "$photo" ] || fail "the program was given \"$given\", not \"$photo\""
  echo "given: $given"
else
  fail "gio open did not start the program"
fi

exit "$failed"
