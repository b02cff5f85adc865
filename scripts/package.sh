#!/usr/bin/env bash
# Builds the Debian package of both programs (installing what is missing):
# a release build in build-package/, then cpack, which leaves the package in
# build-package/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# (That includes what cpack's Debian generator uses: `file` to find the
# programs, dpkg-shlibdeps of dpkg-dev for their library dependencies.)

# Built with the hardening flags Debian gives its own packages (stack
# protector, fortified string functions, read-only relocations bound at
# start). CMake takes CXXFLAGS and LDFLAGS when the tree is first configured;
# it has no CPPFLAGS, so those join CXXFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake --preset linux-package
cmake --build --preset linux-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
deb="$(ls -1 "$PWD"/build-package/packages/*.deb)"
echo "$deb"

# Debian's own check of the package; notes of the "info" kind are shown.
if command -v lintian >/dev/null; then
  lintian --display-info --fail-on error,warning "$deb"
fi
