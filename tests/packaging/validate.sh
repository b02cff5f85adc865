#!/usr/bin/env bash
# Checks the files that desktops, software centres and manual readers take
# from the package with the distribution's own validators, offline. Any
# error or warning fails; AppStream's notes of the "info" kind are shown and
# pass. Exits 77 (skipped) where the validator is not installed.
#
#   validate.sh desktop FILE.desktop
#   validate.sh metainfo FILE.metainfo.xml
#   validate.sh manual PAGE.1 ...
set -euo pipefail
kind="$1"
shift

need() {
  if ! command -v "$1" >/dev/null; then
    echo "skipped: $1 is not installed"
    exit 77
  fi
}

failed=0
case "$kind" in
  desktop)
    need desktop-file-validate
    # It reports hints (such as two main categories) without failing.
    report="$(desktop-file-validate "$@" 2>&1)" || failed=1
    if [ -n "$report" ]; then
      echo "$report"
      failed=1
    fi
    ;;
  metainfo)
    need appstreamcli
    report="$(appstreamcli validate --no-net --pedantic "$@" 2>&1)" || failed=1
    echo "$report"
    if grep -qE '^[EW]: ' <<< "$report"; then failed=1; fi
    ;;
  manual)
    need man
    need lexgrog
    for page in "$@"; do
      # Formatting problems (unknown macros, lines that cannot be set) go
      # to standard error; the name line must be one that apropos can read.
      problems="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
      if [ -n "$problems" ]; then
        echo "$page: $problems"
        failed=1
      fi
      whatis="$(lexgrog "$page" 2>&1)" || { echo "$whatis"; failed=1; }
      echo "$whatis"
    done
    ;;
  *)
    echo "unknown kind: $kind"
    exit 2
    ;;
esac
exit "$failed"
