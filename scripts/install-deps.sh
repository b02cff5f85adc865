#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

# clang-format: the layout check of the tests; libxcb1-dev: the window
# titles on X11; xvfb: the window tests on a real X server; lintian, appstream, desktop-file-utils and man-db: the package's
# checks; libglib2.0-bin (gio) and shared-mime-info: the package opened from
# a file manager; qt6-translations-l10n: Qt's own texts in Portuguese;
# btrfs-progs: the save test's copy-on-write file system, where it may be
# mounted; locales and libc-l10n: the C library's error texts in Portuguese,
# for the test of the companion in the user's language.
packages=(cmake ninja-build g++ qt6-base-dev libjpeg62-turbo-dev libgtest-dev
          libbenchmark-dev libjpeg-turbo-progs dpkg-dev file libxcb1-dev xvfb
          lintian appstream desktop-file-utils man-db libglib2.0-bin shared-mime-info
          qt6-translations-l10n clang-format btrfs-progs locales libc-l10n)

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
install_missing "${packages[@]}"
