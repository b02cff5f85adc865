#!/usr/bin/env bash
# Builds the program (installing what is missing) and starts it. Only the
# window program and what it needs are built; scripts/test.sh builds the
# rest in the same build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux-release
cmake --build --preset linux-release-program -j"$(nproc)"
exec build/app/vendrola
