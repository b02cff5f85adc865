#!/usr/bin/env bash
# Fetches the exact source of the Qt that the Windows packages ship:
# Debian's source package qt6-base, at the version scripts/windows-sdk.sh
# builds, as apt-get source gives it (checked against the archive's signed
# index): the .dsc, Qt's source (.orig.tar.xz) and Debian's changes
# (.debian.tar.xz). Kept in ${XDG_CACHE_HOME:-$HOME/.cache}/vendrola/qt-source/;
# prints the folder last.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
version=6.4.2+dfsg-10
folder="${XDG_CACHE_HOME:-$HOME/.cache}/vendrola/qt-source/$version"
# shellcheck source=scripts/lib.sh
source "$repo/scripts/lib.sh"

if [ ! -f "$folder/.complete" ]; then
  install_missing dpkg-dev xz-utils
  ensure_deb_src
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$folder" && apt-get source --download-only "qt6-base=$version" >/dev/null)
  touch "$folder/.complete"
fi
echo "$folder"
