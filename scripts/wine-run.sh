#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine64, finding the Qt and
# mingw-w64 runtime DLLs of the Windows SDK. Used by ctest (it is the build's
# CMAKE_CROSSCOMPILING_EMULATOR) and by scripts/test-windows.sh.
#   scripts/wine-run.sh [--sdk FOLDER] PROGRAM.exe [ARGUMENTS...]
# Wine keeps QT_* variables from Windows programs, so each is passed on as
# WINEQT_*, which wine hands over without its prefix.
set -euo pipefail
sdk="${VENDROLA_WINDOWS_SDK:-}"
if [ "${1:-}" = "--sdk" ]; then
  sdk="$2"
  shift 2
fi

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine="$(command -v "$candidate")"
    break
  fi
done
if [ -z "$wine" ]; then
  echo "wine64 is not installed (Debian package wine64)" >&2
  exit 127
fi

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
path=""
for dir in "$sdk/qt/bin" "$sdk/prefix/bin" \
  "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")" \
  /usr/x86_64-w64-mingw32/lib; do
  [ -d "$dir" ] && path+="${path:+;}$(windows_path "$(cd "$dir" && pwd)")"
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vendrola/wine}"
# No dialog offering to install Mono or Gecko into a new prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Qt Test and qDebug write to the debugger channel under Windows otherwise.
export QT_FORCE_STDERR_LOGGING=1
while IFS='=' read -r name _; do
  [[ "$name" == QT_* ]] && export "WINE$name=${!name}"
done < <(env)
exec "$wine" "$@"
