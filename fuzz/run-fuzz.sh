#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and sanitizers and runs one of them.
#   fuzz/run-fuzz.sh fuzz_bmp 600     # ten minutes on the BMP reader
#   fuzz/run-fuzz.sh fuzz_jpeg 600    # ten minutes on the JPEG decoder
#   fuzz/run-fuzz.sh fuzz_save_record 600   # ten minutes on the save's record reader
#   fuzz/run-fuzz.sh fuzz_bmp 1800 -rss_limit_mb=512 -timeout=10   # further libFuzzer flags
# Findings land in fuzz/artifacts/; copy the ones fixed into fuzz/crashers/<target>/
# so that the replay tests keep them fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?target: fuzz_bmp, fuzz_jpeg or fuzz_save_record}"
seconds="${2:-60}"
shift $(($# < 2 ? $# : 2))
build="build-fuzz"
cmake --preset fuzz >/dev/null
cmake --build "$build" --target "$target"
corpus="fuzz/corpus-$target"
mkdir -p "$corpus" fuzz/artifacts
seeds=("fuzz/seeds/$target")
[ "$target" = fuzz_bmp ] && seeds+=("tests/data/bmpsuite")
existing=()
for s in "${seeds[@]}"; do [ -d "$s" ] && existing+=("$s"); done
# The harnesses cap the pictures they work on, and the decoders cap the
# rest, so an input that needs more memory or time than this is a finding.
options=(-rss_limit_mb="${FUZZ_RSS_LIMIT_MB:-1024}" -timeout="${FUZZ_TIMEOUT:-10}")
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
"$build/fuzz/$target" "$corpus" "${existing[@]}" -max_total_time="$seconds" \
  "${options[@]}" -artifact_prefix=fuzz/artifacts/ -print_final_stats=1 "$@"
