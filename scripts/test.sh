#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: the
# whole suite, then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# Every C++ file as clang-format lays it out (the files git knows of; a
# tree that is no git checkout is checked whole).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  find app bench core fuzz tests ui \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
fi

# Each library includes only its own headers and those below it.
scripts/check-layers.sh

cmake --preset linux-release
cmake --build --preset linux-release -j"$jobs"
ctest --preset linux-release -j"$jobs"

cmake --preset linux-asan
cmake --build --preset linux-asan -j"$jobs"
ctest --preset linux-asan -j"$jobs"
