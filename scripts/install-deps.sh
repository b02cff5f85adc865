#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

# clang-format: the layout check of the tests; libxcb1-dev: the window
# titles on X11; xvfb: the window tests on a real X server; lintian, appstream, desktop-file-utils and man-db: the package's
# checks; qt6-translations-l10n: Qt's own texts in Portuguese.
packages=(cmake ninja-build g++ qt6-base-dev libjpeg62-turbo-dev libgtest-dev
          libbenchmark-dev libjpeg-turbo-progs dpkg-dev file libxcb1-dev xvfb
          lintian appstream desktop-file-utils man-db qt6-translations-l10n clang-format)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
