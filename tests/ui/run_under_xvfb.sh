#!/usr/bin/env bash
# Runs a window test program on a real X server, Xvfb, for what only X11
# shows: the title properties that window managers read, real fonts and real
# key handling. Exits 77 (skipped) where Xvfb is not installed.
#
#   run_under_xvfb.sh PROGRAM [TEST FUNCTION ...]
set -euo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 77
fi
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../../scripts/lib.sh"

work="$(mktemp -d)"
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" 1280x1024x24
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work"
"$@"
