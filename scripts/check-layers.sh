#!/usr/bin/env bash
# Checks that each library includes only its own headers and those of the
# libraries below it:
#   core      -> core
#   ui        -> core, ui
#   app/lote  -> core, app/lote
#   app/path  -> app/path
#   app       -> core, ui, app
# Tests, benchmarks and fuzz targets may include any of them.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
check() {
  local folder="$1" allowed="$2" file line
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      echo "$file: $line (a $folder file may include only $allowed)"
      status=1
    done < <(grep -E '^\s*#\s*include\s+"' "$file" | grep -vE "#\s*include\s+\"($allowed)/" |
               grep -vE '\.moc"' || true)
  done < <(find "$folder" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) -print0)
}
check core 'core'
check ui 'core|ui'
check app/lote 'core|app/lote'
check app/path 'app/path'
check app 'core|ui|app'
exit "$status"
