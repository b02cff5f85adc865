#!/usr/bin/env bash
# Checks that the includes between the libraries are exactly the arrows the
# README's drawing of the house shows (lines "FROM ──► TO"), each library
# including its own headers besides, and that core/ includes nothing of Qt.
# The libraries: core, ui, app/lote, app/path (the installer's PATH helper,
# which includes only its own headers), and the window program's entry
# app/Project1.cpp. Tests, benchmarks and fuzz targets may include any of
# them.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# The library a file or an included path belongs to.
unit_of() {
  case "$1" in
    core/*) echo core ;;
    ui/*) echo ui ;;
    app/lote/*) echo app/lote ;;
    app/path/*) echo app/path ;;
    app/*) echo "$1" ;;
    *) echo other ;;
  esac
}

drawn="$(sed -n 's/^\([A-Za-z0-9_./]*\) \(─\)*► \([A-Za-z0-9_./]*\)\( .*\)\{0,1\}$/\1 \3/p' README.md | sort -u)"
if [ -z "$drawn" ]; then
  echo "README.md draws no arrow between the libraries (lines \"FROM ──► TO\")"
  exit 1
fi

found=""
while IFS= read -r -d '' file; do
  from="$(unit_of "$file")"
  while IFS= read -r included; do
    to="$(unit_of "$included")"
    if [ "$to" = other ]; then
      echo "$file: #include \"$included\" (includes name their library: core/, ui/, app/lote/ or app/path/)"
      status=1
    elif [ "$to" != "$from" ]; then
      found+="$from $to"$'\n'
      if ! grep -qxF "$from $to" <<<"$drawn"; then
        echo "$file: #include \"$included\" ($from ──► $to is not in the README's drawing)"
        status=1
      fi
    fi
  done < <(sed -n 's/^\s*#\s*include\s*"\([^"]*\)".*/\1/p' "$file" | grep -v '\.moc$' || true)
done < <(find core ui app \( -name '*.cpp' -o -name '*.h' \) -print0)

# Every arrow drawn is one the code has.
while IFS= read -r arrow; do
  if ! grep -qxF "$arrow" <<<"$found"; then
    echo "README.md draws ${arrow/ / ──► }, which no include makes"
    status=1
  fi
done <<<"$drawn"

# The core is the program without windows: no Qt at all.
while IFS= read -r line; do
  echo "$line (core/ does not use Qt)"
  status=1
done < <(grep -nE '^\s*#\s*include\s*<(Q[A-Za-z]|q[a-z_]*\.h>)' core/*.cpp core/*.h || true)
exit "$status"
