#!/usr/bin/env bash
# Palettes chosen for the picture: quality and time of ours against
# pngquant, ImageMagick and Pillow, all measured in this one run.
#
#   bench/palette_peers.sh          (SIZES="1024 4096" COLOURS="256 64 16" by default)
#
# Pictures: samples/astronaut_512.bmp scaled by ImageMagick (Lanczos) to
# 1024 x 1024 (1 MP) and 4096 x 4096 (16 MP), cached under
# build/palette-peers/ with a PNG copy for pngquant, which reads no BMP.
# For each picture and colour count, without dithering:
#   ours         duviza reduce IN.bmp OUT.bmp --colors N --dither none
#                                                       (BMP in, BMP out: the
#                                                       tool as a user runs it)
#   pngquant     pngquant N --nofs IN.png               (PNG in, PNG out)
#   ImageMagick  convert IN.bmp -dither None -colors N  (BMP in, BMP out)
#   Pillow       Image.quantize(N)                      (BMP in, PNG out)
# and with dithering: ours --dither fs, pngquant N, convert -colors N, and
# Pillow's palette then Floyd-Steinberg through quantize(palette=...).
# PSNR is over RGB against the original by one calculator (psnr.cc); with
# dithering it is taken after a 4x4 box blur of both pictures.  Time is the
# wall-clock seconds of the whole command, one run each, peers with their
# default threading (ours is single-threaded); "x ours" is the peer's time
# over ours in the same row group.  The machine is shared: rerun for
# another sample, and read the ratios, not the seconds.
#
# Needs: pngquant, imagemagick, python3-pil (Debian's /usr/bin/python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=${SIZES:-1024 4096}
counts=${COLOURS:-256 64 16}
cache=$root/build/palette-peers
mkdir -p "$cache"
bin=$root/build/native/bin
if [ ! -x "$bin/duviza" ] || [ ! -x "$bin/palette_bench" ] || [ ! -x "$bin/palette_psnr" ]; then
  echo "building duviza, palette_bench and palette_psnr (native preset)..." >&2
  (cd "$root" && cmake --preset native > /dev/null &&
   cmake --build --preset native --target duviza palette_bench palette_psnr > /dev/null)
fi
python=/usr/bin/python3
"$python" -c 'import PIL' 2>/dev/null || { echo "palette_peers.sh: apt-get install python3-pil" >&2; exit 1; }
command -v convert > /dev/null || { echo "palette_peers.sh: apt-get install imagemagick" >&2; exit 1; }
command -v pngquant > /dev/null || { echo "palette_peers.sh: apt-get install pngquant" >&2; exit 1; }

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b - a) / 1e9}'; }

# run OUT -- COMMAND...: times the command; OUT is the file it writes.
run() {
  local out=$1
  shift 2
  local start end
  start=$(now)
  "$@" > /dev/null 2>&1
  end=$(now)
  [ -s "$out" ] || { echo "palette_peers.sh: no output from: $*" >&2; exit 1; }
  seconds "$start" "$end"
}

score() {  # score MODE ORIGINAL.ppm RESULT
  convert "$3" -type TrueColor -depth 8 "ppm:$3.ppm"
  if [ "$1" = none ]; then "$bin/palette_psnr" "$2" "$3.ppm"; else "$bin/palette_psnr" --blur "$2" "$3.ppm"; fi
  rm -f "$3.ppm"
}

printf '%-6s %-4s %-6s %-12s %9s %8s %7s\n' picture N dither tool "PSNR dB" seconds "x ours"
for size in $sizes; do
  mp=$(( size * size / 1000000 ))
  name="${mp} MP"
  picture=$cache/photo_$size.bmp
  [ -f "$picture" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize "${size}x${size}" -type TrueColor "BMP3:$picture"
  [ -f "$cache/photo_$size.png" ] || convert "$picture" "$cache/photo_$size.png"
  [ -f "$cache/photo_$size.ppm" ] || convert "$picture" "ppm:$cache/photo_$size.ppm"
  original=$cache/photo_$size.ppm
  for n in $counts; do
    for mode in none fs; do
      out=$cache/out_${size}_${n}_$mode
      rm -f "$out".*
      t_ours=$(run "$out.ours.bmp" -- "$bin/duviza" reduce "$picture" "$out.ours.bmp" --colors "$n" \
               --dither "$mode" --quiet)
      if [ "$mode" = none ]; then
        t_pq=$(run "$out.pq.png" -- pngquant "$n" --nofs --force -o "$out.pq.png" "$cache/photo_$size.png")
        t_im=$(run "$out.im.bmp" -- convert "$picture" -dither None -colors "$n" "BMP3:$out.im.bmp")
      else
        t_pq=$(run "$out.pq.png" -- pngquant "$n" --force -o "$out.pq.png" "$cache/photo_$size.png")
        t_im=$(run "$out.im.bmp" -- convert "$picture" -colors "$n" "BMP3:$out.im.bmp")
      fi
      t_pil=$(run "$out.pil.png" -- "$python" "$root/bench/palette/pillow_quantize.py" "$picture" "$out.pil.png" "$n" "$mode")
      for tool in ours pq im pil; do
        case $tool in
          ours) file=$out.ours.bmp; t=$t_ours; label=duviza ;;
          pq) file=$out.pq.png; t=$t_pq; label=pngquant ;;
          im) file=$out.im.bmp; t=$t_im; label=ImageMagick ;;
          pil) file=$out.pil.png; t=$t_pil; label=Pillow ;;
        esac
        p=$(score "$mode" "$original" "$file")
        ratio=$(awk -v a="$t" -v b="$t_ours" 'BEGIN {printf "%.1f", (b > 0) ? a / b : 0}')
        printf '%-6s %-4s %-6s %-12s %9s %8s %7s\n' "$name" "$n" "$mode" "$label" "$p" "$t" "$ratio"
      done
    done
  done
done
# The palette search's own memory on the largest picture (the library's
# driver, which reports the search's figures).
largest=${sizes##* }
echo
echo "the palette search on the ${largest}x${largest} picture, 256 colours:"
"$bin/palette_bench" "$cache/photo_$largest.bmp" "$cache/out_mem.bmp" 256
