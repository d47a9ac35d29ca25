#!/usr/bin/env bash
# Times duviza reduce against ImageMagick and Pillow on one 16-megapixel
# picture, all in this one run, and counts for each the pixels not mapped to
# their truly nearest palette colour.
#
#   bench/peers.sh            (RUNS=5 by default; DUVIZA=path to use another build)
#
# The picture is samples/astronaut_512.bmp scaled to 4096 x 4096 by
# ImageMagick, cached under build/bench-peers/ with the palettes and the
# checker.  Every tool gets the same palette files, written by
# `duviza palette`.  Times are wall-clock seconds of the whole command
# (reading the BMP, reducing, writing a BMP), the median of RUNS runs after a
# warm-up (3 runs in all for commands slower than 5 s).  ImageMagick runs with
# `-limit thread 1`, so every figure is single-threaded (duviza and Pillow
# use one thread anyway).  Pillow's times include starting Python; the note
# column gives its time after start-up too.
#
# Needs: imagemagick, python3-pil (Debian's /usr/bin/python3), g++.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
cache=$root/build/bench-peers
mkdir -p "$cache"

duviza=${DUVIZA:-$root/build/native/bin/duviza}
if [ ! -x "$duviza" ]; then
  echo "building duviza (native preset)..." >&2
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza > /dev/null)
fi
python=/usr/bin/python3
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "peers.sh: Pillow is missing: apt-get install python3-pil" >&2
  exit 1
fi
command -v convert > /dev/null || { echo "peers.sh: ImageMagick is missing: apt-get install imagemagick" >&2; exit 1; }

picture=$cache/astronaut_4096.bmp
if [ ! -f "$picture" ]; then
  convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4096x4096 -type TrueColor "BMP3:$picture"
fi
[ -f "$cache/original.ppm" ] || convert "$picture" "ppm:$cache/original.ppm"
for p in standard-256 standard-16 cube preset-a; do
  "$duviza" palette "$p" -o "$cache/$p.gpl"
  "$duviza" palette "$p" -o "$cache/$p.png"
done
g++ -O2 -std=c++17 -o "$cache/nearest_check" "$root/bench/peers/nearest_check.cc"
out=$cache/out
rm -rf "$out"
mkdir -p "$out"

now() { date +%s%N; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# measure ID GROUP PALETTE|- TOOL DESCRIPTION -- COMMAND...
# GROUP names the kind of work, so that each duviza row is compared with the
# peers doing the same; PALETTE is the palette whose nearest colours the
# output should hold (- for dithered output, where nearest means nothing).
declare -A seconds group palette tool what note
order=()
measure() {
  local id=$1
  group[$id]=$2 palette[$id]=$3 tool[$id]=$4 what[$id]=$5
  shift 6
  order+=("$id")
  local times=() inproc=() start end n=$runs
  for ((i = 0; i <= n; i++)); do
    start=$(now)
    local printed
    printed=$("$@")
    end=$(now)
    local t
    t=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
    # The first run warms the caches; a slow command gets three runs in all.
    if [ "$i" -eq 0 ]; then
      if awk -v t="$t" 'BEGIN {exit !(t > 5)}'; then n=2; times+=("$t"); [ -n "$printed" ] && inproc+=("$printed"); fi
      continue
    fi
    times+=("$t")
    [ -n "$printed" ] && inproc+=("$printed")
  done
  seconds[$id]=$(printf '%s\n' "${times[@]}" | median)
  note[$id]=""
  if [ ${#inproc[@]} -gt 0 ]; then
    note[$id]="$(printf '%s\n' "${inproc[@]}" | median) s after start-up"
  fi
  echo "  $id: ${seconds[$id]} s" >&2
}

im() { convert -limit thread 1 "$@"; }
pil() { "$python" "$root/bench/peers/pillow_reduce.py" "$@"; }
d() { "$duviza" reduce "$picture" "$@" -q -f; }

echo "timing ($runs runs each; 16-megapixel picture)..." >&2
measure d-pattern ordered - duviza "cube-pattern (2x2 pattern, cube)" -- d "$out/d-pattern.bmp" -m cube-pattern
measure d-diffuse diffusion - duviza "cube-diffuse (row error carry, cube)" -- d "$out/d-diffuse.bmp" -m cube-diffuse
measure d-488 diffusion - duviza "488-diffuse (row error carry, 4x8x8)" -- d "$out/d-488.bmp" -m 488-diffuse
measure d-std256 nearest256 standard-256 duviza "standard-256" -- d "$out/d-std256.bmp" -m standard-256
measure d-preset nearest256 preset-a duviza "preset-a" -- d "$out/d-preset.bmp" -m preset-a
measure d-caller nearest256 standard-256 duviza "caller-256, standard 256 palette" -- \
  d "$out/d-caller.bmp" -m caller-256 --palette "$cache/standard-256.gpl"
measure d-free nearest256 standard-256 duviza "free palette, standard 256 colours" -- \
  d "$out/d-free.bmp" --palette "$cache/standard-256.gpl"
measure d-std16 nearest16 standard-16 duviza "standard-16" -- d "$out/d-std16.bmp" -m standard-16
measure d-std16x4 nearest16 standard-16 duviza "standard-16-4bit" -- d "$out/d-std16x4.bmp" -m standard-16-4bit
measure d-free16 nearest16 standard-16 duviza "free palette, standard 16 colours" -- \
  d "$out/d-free16.bmp" --palette "$cache/standard-16.gpl"
measure im-remap nearest256 standard-256 ImageMagick "-dither None -remap standard-256" -- \
  im "$picture" -dither None -remap "$cache/standard-256.png" "BMP3:$out/im-remap.bmp"
measure im-remap16 nearest16 standard-16 ImageMagick "-dither None -remap standard-16" -- \
  im "$picture" -dither None -remap "$cache/standard-16.png" "BMP3:$out/im-remap16.bmp"
measure im-ordered ordered - ImageMagick "-ordered-dither o2x2,6 (cube)" -- \
  im "$picture" -ordered-dither o2x2,6 "BMP3:$out/im-ordered.bmp"
measure im-fs diffusion - ImageMagick "-dither FloydSteinberg -remap cube" -- \
  im "$picture" -dither FloydSteinberg -remap "$cache/cube.png" "BMP3:$out/im-fs.bmp"
measure pil-quantize nearest256 standard-256 Pillow "quantize(palette=standard-256, dither=NONE)" -- \
  pil quantize "$picture" "$cache/standard-256.png" "$out/pil-quantize.bmp"
measure pil-quantize16 nearest16 standard-16 Pillow "quantize(palette=standard-16, dither=NONE)" -- \
  pil quantize "$picture" "$cache/standard-16.png" "$out/pil-quantize16.bmp"
measure pil-web diffusion - Pillow "convert('P', palette=WEB) (Floyd-Steinberg)" -- \
  pil web "$picture" - "$out/pil-web.bmp"

echo "checking which pixels are nearest..." >&2
declare -A off
for id in "${order[@]}"; do
  if [ "${palette[$id]}" = - ]; then
    off[$id]="n/a (dithered)"
    continue
  fi
  convert "$out/$id.bmp" -type TrueColor -depth 8 "ppm:$out/$id.ppm"
  read -r n total < <("$cache/nearest_check" "$cache/original.ppm" "$out/$id.ppm" "$cache/${palette[$id]}.gpl")
  off[$id]=$n
  rm -f "$out/$id.ppm"
done

# The fastest peer of each group.
declare -A fastest fastest_id
for id in "${order[@]}"; do
  [ "${tool[$id]}" = duviza ] && continue
  g=${group[$id]}
  if [ -z "${fastest[$g]:-}" ] || awk -v a="${seconds[$id]}" -v b="${fastest[$g]}" 'BEGIN {exit !(a < b)}'; then
    fastest[$g]=${seconds[$id]}
    fastest_id[$g]=$id
  fi
done
all_fastest=$(for id in "${order[@]}"; do [ "${tool[$id]}" != duviza ] && echo "${seconds[$id]}"; done | sort -g | head -1)

echo
echo "16-megapixel picture (4096 x 4096), median wall-clock seconds of $runs runs, single-threaded"
echo "$(convert -version | head -1 | cut -d' ' -f2-3), Pillow $("$python" -c 'import PIL; print(PIL.__version__)'), duviza $("$duviza" --version | cut -d' ' -f2)"
echo
printf '%-11s %-46s %8s  %-30s %15s  %s\n' tool request seconds "vs fastest peer alike" "not nearest" note
printf '%s\n' "$(printf '=%.0s' {1..135})"
for id in "${order[@]}"; do
  ratio=""
  if [ "${tool[$id]}" = duviza ]; then
    g=${group[$id]}
    ratio=$(awk -v p="${fastest[$g]}" -v s="${seconds[$id]}" 'BEGIN {printf "%.1fx faster", p / s}')
    ratio="$ratio (${fastest_id[$g]})"
  fi
  printf '%-11s %-46s %8.3f  %-30s %15s  %s\n' "${tool[$id]}" "${what[$id]}" "${seconds[$id]}" "$ratio" "${off[$id]}" "${note[$id]}"
done
echo
echo "Caller palette against the fastest peer of all (${all_fastest} s), pixels not nearest:"
for id in d-caller d-free d-free16; do
  awk -v p="$all_fastest" -v s="${seconds[$id]}" -v w="${what[$id]}" -v o="${off[$id]}" \
    'BEGIN {printf "  %-40s %.1fx faster, %s not nearest\n", w, p / s, o}'
done
