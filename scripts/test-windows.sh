#!/usr/bin/env bash
# Builds both programs, the tests and the benchmarks for 64-bit Windows with
# the windows-mingw preset (cross-built with mingw-w64 against the SDK of
# scripts/windows-sdk.sh, which it makes or unpacks when missing), then runs
# the tests under wine: the core and companion tests as they are, the window
# tests with Qt's windows platform on a virtual X display (Xvfb) inside a
# wine virtual desktop, which gives windows the focus as Windows would
# without a window manager. Everything it starts (Xvfb, wineserver) it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

VENDROLA_WINDOWS_SDK="$(scripts/windows-sdk.sh | tail -n1)"
export VENDROLA_WINDOWS_SDK
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset windows-mingw "${launcher[@]}"
cmake --build --preset windows-mingw -j"$(nproc)"
built=$(date +%s)

# A wine prefix and a display of this run's own.
work="$(mktemp -d "${TMPDIR:-/tmp}/vendrola-wine.XXXXXX")"
export WINEPREFIX="$work/prefix"
xvfb_pid=""
finish() {
  local status=$?
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Every window in one wine desktop of the display's size.
scripts/wine-run.sh reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
scripts/wine-run.sh reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
  >/dev/null

status=0
# The core and companion tests, two at a time; then the window tests one by
# one, since they share the desktop and its focus.
ctest --test-dir build-mingw --output-on-failure -j"$(nproc)" --timeout 300 -E '^ui_' || status=1
ctest --test-dir build-mingw --output-on-failure --timeout 300 -R '^ui_' || status=1

finished=$(date +%s)
echo "Windows build $((built - started)) s, tests under wine $((finished - built)) s."
exit "$status"
