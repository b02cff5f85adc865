#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: the
# whole suite, then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDROLA_BUILD_BENCH=ON \
      -DVENDROLA_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVENDROLA_SANITIZE=ON \
      -DVENDROLA_BUILD_UI=OFF -DVENDROLA_BUILD_BENCH=OFF -DVENDROLA_WERROR=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
