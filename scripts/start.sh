#!/usr/bin/env bash
# Builds the program (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux-release
cmake --build --preset linux-release -j"$(nproc)"
exec build/app/vendrola
