#!/usr/bin/env bash
# Times the whole vendrola-lote program coding a 6000 x 4000 24-bit BMP
# against `cp` of the same file and against ImageMagick's `convert -encipher`
# on it, in one run with the runs interleaved, and prints the ratios and the
# peak memory of a batch. Goals: at least 15 x faster than ImageMagick, within
# 1.3 x of cp followed by sync (the companion's save is durable too), and a
# batch of photos in under 32 MiB.
#
# Then the batches, several files at once: 16 such photos coded with -j 2
# against cp and sync of the same files (goal: within 1.3 x), and 16 JPEGs
# of 12 megapixels converted to BMP with -j 1, -j 2 and one task per
# processor, against a djpeg loop and ImageMagick's mogrify, with the peak
# memory of each conversion run (goals: -j 2 at least 1.7 x faster than
# -j 1, and at least 4 x faster than mogrify).
#
#   bench/lote-bench.sh [BUILD_DIR] [REPETITIONS] [BATCH_REPETITIONS]
#
# BUILD_DIR (default build-bench) is configured and built when it holds no
# vendrola-lote yet; VENDROLA_LOTE names another build of the program to
# measure instead (an older one, say). ImageMagick, libjpeg-turbo's programs
# and GNU time are installed with apt when missing; they are needed for these
# comparisons only. The batches take about 4 GB of disk in the temporary
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
repetitions="${2:-7}"
batch_repetitions="${3:-3}"

program="${VENDROLA_LOTE:-$build/app/lote/vendrola-lote}"
if [ ! -x "$program" ]; then
  cmake --preset linux-lote -B "$build" >/dev/null
  cmake --build "$build" --target vendrola-lote
fi

# The real ImageMagick, not a wrapper that some systems put first in PATH.
convert=/usr/bin/convert
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
install_missing imagemagick time libjpeg-turbo-progs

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

# ---- Batches: several files at once -------------------------------------------

batch=16
jobs_all=$(nproc)
mkdir -p "$work/lote16" "$work/saida16" "$work/copias16" "$work/jpeg16" "$work/djpeg16" \
         "$work/mogrify16"
photos=()
for ((i = 0; i < batch; i++)); do
  cp "$work/foto.bmp" "$work/lote16/foto-$i.bmp"
  photos+=("$work/lote16/foto-$i.bmp")
done
# 12-megapixel JPEGs of smooth content, as a camera gives: the random photo
# scaled down and blurred.
"$convert" "$work/foto.bmp" -resize '4000x3000!' -blur 0x4 -quality 92 "$work/fonte.jpg"
jpegs=()
for ((i = 0; i < batch; i++)); do
  cp "$work/fonte.jpg" "$work/jpeg16/foto-$i.jpg"
  jpegs+=("$work/jpeg16/foto-$i.jpg")
done

clean_batches() {
  rm -f "$work"/saida16/* "$work"/copias16/* "$work"/jpeg16/*.bmp "$work"/djpeg16/* \
        "$work"/mogrify16/*
}
run_cp16() { cp "${photos[@]}" "$work/copias16/" && sync "$work"/copias16/*; }
run_lote16() {
  "$program" codificar -j 2 --saida "$work/saida16" --senha-arquivo "$work/senha.txt" "${photos[@]}" \
    2>/dev/null
}
# Each conversion run also leaves its peak memory, in KiB, in $work/rss.
measured() { /usr/bin/time -f %M -o "$work/rss" "$@"; }
run_conv() { measured "$program" converter -j "$1" "${jpegs[@]}" 2>/dev/null; }
run_djpeg() {
  measured bash -c 'for f; do djpeg -bmp -outfile "$0/$(basename "${f%.jpg}").bmp" "$f"; done' \
    "$work/djpeg16" "${jpegs[@]}"
}
run_mogrify() { measured mogrify -path "$work/mogrify16" -format bmp "${jpegs[@]}"; }

declare -a b_cp b_lote c_j1 c_j2 c_jn c_djpeg c_mogrify
declare -A peak
# Times one run into the named array; a conversion's peak memory is kept,
# the highest of its runs.
timed() {
  local -n times="$1"
  local key="$2" a b
  shift 2
  a=$(now); "$@"; b=$(now)
  times+=($(((b - a) / 1000)))
  if [ -n "$key" ]; then
    local kb
    kb=$(tail -n 1 "$work/rss")
    [ "${peak[$key]:-0}" -ge "$kb" ] || peak[$key]=$kb
  fi
}

# One warm-up of each.
run_cp16; run_lote16; run_conv 1; run_djpeg; run_mogrify
for ((i = 0; i < batch_repetitions; i++)); do
  clean_batches
  timed b_cp "" run_cp16
  timed b_lote "" run_lote16
  # Each conversion run writes new files, as djpeg's and mogrify's do:
  # replacing the last run's would add the freeing of their space.
  rm -f "$work"/jpeg16/*.bmp
  timed c_j1 j1 run_conv 1
  rm -f "$work"/jpeg16/*.bmp
  timed c_j2 j2 run_conv 2
  rm -f "$work"/jpeg16/*.bmp
  timed c_jn jn run_conv "$jobs_all"
  timed c_djpeg djpeg run_djpeg
  timed c_mogrify mogrify run_mogrify
done

echo
echo "A batch of $batch photos of $(du -m "$work/foto.bmp" | cut -f1) MB; median of $batch_repetitions runs, in ms:"
awk -v cp="$(median "${b_cp[@]}")" -v lote="$(median "${b_lote[@]}")" \
    -v rcp="$(ms "${b_cp[@]}")" -v rlote="$(ms "${b_lote[@]}")" 'BEGIN {
  printf "  %-32s %8.1f   (runs: %s)\n", "cp + sync", cp / 1000, rcp
  printf "  %-32s %8.1f   (runs: %s)\n", "vendrola-lote codificar -j 2", lote / 1000, rlote
  printf "vendrola-lote -j 2 / (cp + sync):   %6.2f x   (goal: at most 1.3 x)  %s\n", lote / cp, (lote / cp <= 1.3 ? "met" : "NOT met")
}'
echo "$batch JPEGs of 4000 x 3000 ($(du -k "$work/fonte.jpg" | cut -f1) KiB each) to BMP; median of $batch_repetitions runs, in ms, and peak memory:"
awk -v j1="$(median "${c_j1[@]}")" -v j2="$(median "${c_j2[@]}")" -v jn="$(median "${c_jn[@]}")" \
    -v dj="$(median "${c_djpeg[@]}")" -v mo="$(median "${c_mogrify[@]}")" \
    -v rj1="$(ms "${c_j1[@]}")" -v rj2="$(ms "${c_j2[@]}")" -v rjn="$(ms "${c_jn[@]}")" \
    -v rdj="$(ms "${c_djpeg[@]}")" -v rmo="$(ms "${c_mogrify[@]}")" -v n="$jobs_all" \
    -v pj1="${peak[j1]}" -v pj2="${peak[j2]}" -v pjn="${peak[jn]}" -v pdj="${peak[djpeg]}" \
    -v pmo="${peak[mogrify]}" 'BEGIN {
  printf "  %-32s %8.1f   %7.1f MiB   (runs: %s)\n", "vendrola-lote converter -j 1", j1 / 1000, pj1 / 1024, rj1
  printf "  %-32s %8.1f   %7.1f MiB   (runs: %s)\n", "vendrola-lote converter -j 2", j2 / 1000, pj2 / 1024, rj2
  printf "  %-32s %8.1f   %7.1f MiB   (runs: %s)\n", "vendrola-lote converter -j " n, jn / 1000, pjn / 1024, rjn
  printf "  %-32s %8.1f   %7.1f MiB   (runs: %s)\n", "djpeg -bmp, one after the other", dj / 1000, pdj / 1024, rdj
  printf "  %-32s %8.1f   %7.1f MiB   (runs: %s)\n", "mogrify -format bmp", mo / 1000, pmo / 1024, rmo
  printf "converter -j 1 / -j 2:              %6.2f x   (goal: at least 1.7 x)  %s\n", j1 / j2, (j1 / j2 >= 1.7 ? "met" : "NOT met")
  printf "mogrify / converter -j 2:           %6.2f x   (goal: at least 4 x)    %s\n", mo / j2, (mo / j2 >= 4 ? "met" : "NOT met")
  printf "converter -j 2 / djpeg loop:        %6.2f x   (reference)\n", j2 / dj
  printf "converter -j %d / -j 1:              %6.2f x   (reference)\n", n, jn / j1
}'
