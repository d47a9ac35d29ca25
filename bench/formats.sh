#!/usr/bin/env bash
# Times whole runs of duviza against Pillow and ImageMagick doing the same
# job on one 16-megapixel photograph, all in this one run, and prints each
# peer's time as a ratio of duviza's:
#   PNG in, PNG out, every pixel mapped to the nearest colour of the
#     standard 256-colour palette (Pillow: open, quantize(palette=...,
#     dither=NONE), save);
#   JPEG in, GIF out, the same mapping (Pillow likewise; ImageMagick
#     -dither None -remap, one thread).
#
#   bench/formats.sh            (RUNS=5 by default; DUVIZA=path to use another build)
#
# The photograph is samples/astronaut_512.bmp scaled to 4096 x 4096, cached
# under build/bench-formats/ as PNG and JPEG (quality 90).  Times are the
# median wall-clock seconds of RUNS runs after a warm-up.  Goal: duviza at
# most half of each peer's time (ratio >= 2).
#
# Needs: imagemagick, python3-pil (Debian's /usr/bin/python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
cache=$root/build/bench-formats
mkdir -p "$cache/out"
duviza=${DUVIZA:-$root/build/native/bin/duviza}
python=/usr/bin/python3
[ -x "$duviza" ] || { echo "formats.sh: build the native preset first ($duviza)" >&2; exit 1; }
"$python" -c 'import PIL' 2>/dev/null || { echo "formats.sh: Pillow is missing: apt-get install python3-pil" >&2; exit 1; }

photo=$cache/photo_4096
[ -f "$photo.png" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4096x4096 -type TrueColor "PNG24:$photo.png"
[ -f "$photo.jpg" ] || convert "$photo.png" -quality 90 "$photo.jpg"
"$duviza" palette standard-256 -o "$cache/standard-256.png"

now() { date +%s%N; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
declare -A seconds
# measure ID COMMAND...: the median of RUNS runs after one warm-up.
measure() {
  local id=$1 times=() start end
  shift
  for ((i = 0; i <= runs; i++)); do
    start=$(now)
    "$@" > /dev/null
    end=$(now)
    [ "$i" -eq 0 ] && continue
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", (b - a) / 1e9}')")
  done
  seconds[$id]=$(printf '%s\n' "${times[@]}" | median)
  echo "  $id: ${seconds[$id]} s" >&2
}
pil() { "$python" "$root/bench/peers/pillow_reduce.py" quantize "$1" "$cache/standard-256.png" "$2"; }
out=$cache/out

echo "timing ($runs runs each, 16-megapixel photograph)..." >&2
measure duviza-png "$duviza" reduce "$photo.png" "$out/d.png" -m standard-256 -q -f
measure pillow-png pil "$photo.png" "$out/p.png"
measure duviza-gif "$duviza" reduce "$photo.jpg" "$out/d.gif" -m standard-256 -q -f
measure pillow-gif pil "$photo.jpg" "$out/p.gif"
measure magick-gif convert -limit thread 1 "$photo.jpg" -dither None -remap "$cache/standard-256.png" "$out/m.gif"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
size() { stat -c %s "$1"; }
printf '\n| job | tool | median s | peer / duviza | output bytes |\n|---|---|---|---|---|\n'
printf '| PNG -> PNG, standard-256 | duviza | %s | 1.00 | %s |\n' "${seconds[duviza-png]}" "$(size "$out/d.png")"
printf '| PNG -> PNG, standard-256 | Pillow | %s | %s | %s |\n' "${seconds[pillow-png]}" \
  "$(ratio "${seconds[pillow-png]}" "${seconds[duviza-png]}")" "$(size "$out/p.png")"
printf '| JPEG -> GIF, standard-256 | duviza | %s | 1.00 | %s |\n' "${seconds[duviza-gif]}" "$(size "$out/d.gif")"
printf '| JPEG -> GIF, standard-256 | Pillow | %s | %s | %s |\n' "${seconds[pillow-gif]}" \
  "$(ratio "${seconds[pillow-gif]}" "${seconds[duviza-gif]}")" "$(size "$out/p.gif")"
printf '| JPEG -> GIF, standard-256 | ImageMagick | %s | %s | %s |\n' "${seconds[magick-gif]}" \
  "$(ratio "${seconds[magick-gif]}" "${seconds[duviza-gif]}")" "$(size "$out/m.gif")"
