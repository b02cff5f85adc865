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
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
# shellcheck disable=SC2046 # sdk_fresh prints one word or nothing
cmake --preset windows-mingw $(sdk_fresh build-mingw) -DVENDROLA_WERROR=ON "${launcher[@]}"
cmake --build --preset windows-mingw -j"$(nproc)"

# What Explorer shows of both programs, read back from the built files: the
# icon at each size (16, 24, 32, 48 and 256 pixels), the version, and the
# manifest's settings. Then each is linked again, which must give the same
# bytes. Each check counts as one test.
passed=0 failed=0 skipped=0 status=0
checked() {  # name check [arguments...]
  local name="$1" result=passed
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)) status=1 result=FAILED; fi
  printf '%-28s %s\n' "$name" "$result"
}
version="$(sed -n 's/^project(Vendrola VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
resources_hold() {  # program
  local rc want lacking=0
  rc="$(x86_64-w64-mingw32-windres -J coff -i "$1" -O rc 2>&1)" || { echo "$rc"; return 1; }
  for want in '"\020\020\000\000", 1, 32' '"\030\030\000\000", 1, 32' '"\040\040\000\000", 1, 32' \
    '"\060\060\000\000", 1, 32' '"\000\000\000\000", 1, 32' "VALUE \"ProductName\", \"Vendrola\"" \
    "VALUE \"ProductVersion\", \"$version\"" "VALUE \"FileVersion\", \"$version.0.0\"" \
    'VALUE "CompanyName", "Vendrola developers"' 'VALUE "FileDescription", "Vendrola' \
    'VALUE "LegalCopyright", "Copyright (c) 2026 Vendrola developers' \
    '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' \
    '<activeCodePage xmlns=""http://schemas.microsoft.com/SMI/2019/WindowsSettings"">UTF-8</activeCodePage>'; do
    grep -qF -- "$want" <<<"$rc" || { echo "  $1 lacks: $want"; lacking=1; }
  done
  return "$lacking"
}
links_alike() {  # target
  local file="build-mingw/$1.exe" before
  before="$(sha256sum <"$file")"
  rm -f "$file"
  cmake --build --preset windows-mingw --target "$1" >/dev/null
  [ "$(sha256sum <"$file")" = "$before" ] || { echo "  $file differs when linked again"; return 1; }
}
for program in vendrola vendrola-lote; do
  checked "$program resources" resources_hold "build-mingw/$program.exe"
  checked "$program linked again" links_alike "$program"
done
built=$(date +%s)

# A wine prefix and a display of this run's own.
work="$(mktemp -d "${TMPDIR:-/tmp}/vendrola-wine.XXXXXX")"
export WINEPREFIX="$work/prefix"
xvfb_pid=""
finish() {
  local status=$?
  # Everything below runs, whatever fails.
  set +e
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

start_xvfb "$work" 1280x1024x24

# Every window in one wine desktop of the display's size.
scripts/wine-run.sh reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
scripts/wine-run.sh reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
  >/dev/null
# A new prefix goes on setting itself up after the first program ends; a
# window test that starts meanwhile waits on it at every step and runs for
# minutes instead of seconds. Wait until wine is idle.
/usr/lib/wine/wineserver -w || true

# The tests are read from ctest, which runs each under wine. A test program
# runs once, whole: a wine process per test case would take several times as
# long. They run one after the other, as the window tests share the desktop
# and its focus.
count() {  # log code; sets p, f and s for the test and adds them to the totals
  p=0 f=0 s=0
  if grep -q '^Totals:' "$1"; then
    read -r p f s < <(sed -n 's/^Totals: \([0-9]*\) passed, \([0-9]*\) failed, \([0-9]*\) skipped.*/\1 \2 \3/p' "$1")
  elif grep -q '^\[==========\]' "$1"; then
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$1")
    # Without the list (--gtest_brief), the count line ends in a full stop.
    f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}[,.].*/\1/p' "$1")
    s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}[,.].*/\1/p' "$1")
  elif [ "$2" -eq 0 ]; then
    p=1  # a program that is one test, such as a fuzz replay
  else
    f=1
  fi
  p=${p:-0} f=${f:-0} s=${s:-0}
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
}
ended_early() {  # log: a test program that began but never printed its closing line
  grep -qE '^(Running main\(\) from|\[==========\] Running)' "$1" &&
    ! grep -q '^\[==========\] .* ran\.' "$1"
}
run() {  # test
  local name="$1" log="$work/$1.log" t0=$SECONDS code=0
  # ctest puts the test's number before each line of its output.
  ctest --test-dir build-mingw -R "^${name}\$" -V --timeout 300 2>&1 |
    tr -d '\r' | sed -E 's/^[0-9]+: //' >"$log" || true
  # Under wine a program has been seen to end part-way with status 0, its
  # later tests never run: it runs once more, and fails if that ends so too.
  if ended_early "$log"; then
    echo "  $name ended before its closing line; run again"
    ctest --test-dir build-mingw -R "^${name}\$" -V --timeout 300 2>&1 |
      tr -d '\r' | sed -E 's/^[0-9]+: //' >"$log" || true
  fi
  grep -q '^100% tests passed' "$log" || code=1
  if ended_early "$log"; then
    echo "  $name ended before its closing line" >>"$log"
    code=1
  fi
  count "$log" "$code"
  # A failed program counts at least one failure, whatever it printed.
  [ "$code" -eq 0 ] || [ "$f" -ne 0 ] || { f=1 failed=$((failed + 1)); }
  printf '%-28s %-6s %4d s  %4d passed, %d failed, %d skipped\n' "$name" \
    "$([ "$code" -eq 0 ] && echo ok || echo FAILED)" $((SECONDS - t0)) "$p" "$f" "$s"
  # Each skip with its reason.
  if [ "$s" -ne 0 ]; then
    { grep -A1 ': Skipped$' "$log" || true; } |
      { grep -v -e ': Skipped$' -e '^--$' || true; } | sed 's/^/  skipped: /'
    sed -n 's/^SKIP   : \(.*\)/  skipped: \1/p' "$log"
  fi
  if [ "$code" -ne 0 ]; then
    status=1
    { grep -E -e 'Failure|FAIL!|Expected|Actual|Which is|Value of|failure location|Timeout' \
      -e 'closing line' "$log" || true; } | head -40
  fi
}
mapfile -t tests < <(ctest --test-dir build-mingw -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ "${#tests[@]}" -gt 0 ] || { echo "ctest lists no tests in build-mingw" >&2; exit 1; }
for name in "${tests[@]}"; do
  run "$name"
done

finished=$(date +%s)
echo "Windows build $((built - started)) s, tests under wine $((finished - built)) s."
echo "$passed passed, $failed failed, $skipped skipped"
exit "$status"
