#!/usr/bin/env bash
# Times the whole vendrola-lote program coding a 6000 x 4000 24-bit BMP
# against `cp` of the same file and against ImageMagick's `convert -encipher`
# on it, in one run with the runs interleaved, and prints the ratios and the
# peak memory of a batch. Goals: at least 15 x faster than ImageMagick, within
# 1.3 x of cp followed by sync (the companion's save is durable too), and a
# batch of photos in under 32 MiB.
#
#   bench/lote-bench.sh [BUILD_DIR] [REPETITIONS]
#
# BUILD_DIR (default build-bench) is configured and built when it holds no
# vendrola-lote yet; VENDROLA_LOTE names another build of the program to
# measure instead (an older one, say). ImageMagick and GNU time are
# installed with apt when missing; they are needed for this comparison only.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
repetitions="${2:-7}"

program="${VENDROLA_LOTE:-$build/app/lote/vendrola-lote}"
if [ ! -x "$program" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDROLA_BUILD_UI=OFF \
        -DVENDROLA_BUILD_TESTS=OFF -DVENDROLA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target vendrola-lote
fi

# The real ImageMagick, not a wrapper that some systems put first in PATH.
convert=/usr/bin/convert
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
install_missing imagemagick time

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A bottom-up 24-bit BMP of 6000 x 4000 pixels: 54 bytes of headers, then
# rows of 18000 bytes (no fill needed) of random pixels, so that nothing
# along the way can take a shortcut on uniform data.
width=6000 height=4000
pixel_bytes=$((width * 3 * height))
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
{
  printf 'BM'; le32 $((54 + pixel_bytes)); le32 0; le32 54
  le32 40; le32 $width; le32 $height; le16 1; le16 24; le32 0; le32 $pixel_bytes
  le32 0; le32 0; le32 0; le32 0
  head -c "$pixel_bytes" /dev/urandom
} > "$work/foto.bmp"
echo 4711 > "$work/senha.txt"
mkdir -p "$work/saida"

now() { date +%s%N; }
declare -a t_cp t_sync t_lote t_im
run_cp() { cp "$work/foto.bmp" "$work/copia.bmp"; }
# The safe save flushes the new file to disk before it takes the old one's
# place; a copy made as durable is shown beside plain cp, for reference.
run_sync() { cp "$work/foto.bmp" "$work/copia-sync.bmp" && sync "$work/copia-sync.bmp"; }
run_lote() { "$program" codificar --saida "$work/saida" --senha-arquivo "$work/senha.txt" "$work/foto.bmp"; }
run_im() { "$convert" "$work/foto.bmp" -encipher "$work/senha.txt" "$work/im.bmp"; }

# One warm-up of each, so that every timed run reads from the page cache.
run_cp; run_sync; run_lote; run_im
for ((i = 0; i < repetitions; i++)); do
  rm -f "$work/copia.bmp" "$work/copia-sync.bmp" "$work/saida/foto.bmp" "$work/im.bmp"
  a=$(now); run_cp;   b=$(now); t_cp+=($(((b - a) / 1000)))
  a=$(now); run_sync; b=$(now); t_sync+=($(((b - a) / 1000)))
  a=$(now); run_lote; b=$(now); t_lote+=($(((b - a) / 1000)))
  a=$(now); run_im;   b=$(now); t_im+=($(((b - a) / 1000)))
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms() { awk '{for (i = 1; i <= NF; i++) printf "%.0f ", $i / 1000}' <<< "$*"; }
m_cp=$(median "${t_cp[@]}")
m_sync=$(median "${t_sync[@]}")
m_lote=$(median "${t_lote[@]}")
m_im=$(median "${t_im[@]}")

# Peak memory of a batch: the photo and a second one of another size.
head -c $((54 + 3000 * 3 * 2000)) "$work/foto.bmp" > "$work/outra.bmp"
{ le32 3000; le32 2000; } | dd of="$work/outra.bmp" bs=1 seek=18 conv=notrunc status=none
le32 $((3000 * 3 * 2000)) | dd of="$work/outra.bmp" bs=1 seek=34 conv=notrunc status=none
le32 $((54 + 3000 * 3 * 2000)) | dd of="$work/outra.bmp" bs=1 seek=2 conv=notrunc status=none
mkdir -p "$work/lote"
peak_kb=$(/usr/bin/time -f %M "$program" codificar --saida "$work/lote" --senha-arquivo "$work/senha.txt" \
          "$work/foto.bmp" "$work/outra.bmp" 2>&1 >/dev/null | tail -n 1)

echo "6000 x 4000 24-bit BMP, $(du -m "$work/foto.bmp" | cut -f1) MB; median of $repetitions runs, in ms:"
awk -v cp="$m_cp" -v sync="$m_sync" -v rsync="$(ms "${t_sync[@]}")" -v lote="$m_lote" -v im="$m_im" \
    -v rcp="$(ms "${t_cp[@]}")" -v rlote="$(ms "${t_lote[@]}")" -v rim="$(ms "${t_im[@]}")" 'BEGIN {
  printf "  %-26s %8.1f   (runs: %s)\n", "cp", cp / 1000, rcp
  printf "  %-26s %8.1f   (runs: %s)\n", "cp + sync (reference)", sync / 1000, rsync
  printf "  %-26s %8.1f   (runs: %s)\n", "vendrola-lote codificar", lote / 1000, rlote
  printf "  %-26s %8.1f   (runs: %s)\n", "convert -encipher", im / 1000, rim
  printf "vendrola-lote / cp:                %6.2f x   (reference)\n", lote / cp
  printf "vendrola-lote / (cp + sync):       %6.2f x   (goal: at most 1.3 x)  %s\n", lote / sync, (lote / sync <= 1.3 ? "met" : "NOT met")
  printf "convert -encipher / vendrola-lote: %6.2f x   (goal: at least 15 x)  %s\n", im / lote, (im / lote >= 15 ? "met" : "NOT met")
}'
awk -v kb="$peak_kb" 'BEGIN {
  printf "peak memory of a batch of two photos: %.1f MiB   (goal: under 32 MiB)  %s\n", kb / 1024, (kb < 32 * 1024 ? "met" : "NOT met")
}'
