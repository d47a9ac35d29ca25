#!/usr/bin/env bash
# File sizes of duviza's PNGs against pngquant's and zopflipng's, and the
# time of a 16-megapixel request, side by side in this one run.
#
#   bench/file_size.sh      (RUNS=3 by default; DUVIZA=path to use another
#                            build; BASE=path to an older duviza for the
#                            speed rows, e.g. one built from main)
#
# Pictures nobody here made (cached under build/file-size/):
#   screenshots  four pages of local documentation rendered by Debian's
#                chromium (headless, 1280 x 1600): python3's policy, zlib's
#                "how", underscore.js's index, armadillo's docs
#   icons        eight 512 x 512 transparent icons of adwaita-icon-theme
#   graphics     bench/make_diagram.py's diagram with text, a 20000 x 100
#                horizontal gradient and a 4000 x 4000 flat colour (drawn by
#                Pillow here: the only pictures made here)
#   photos       samples/ astronaut, chelsea, coffee and rocket (from
#                python3-skimage, samples/MANIFEST.md)
# For 256, 64 and 16 colours, default settings on both sides
# (`pngquant N`, `duviza reduce --colors N`): each category's total bytes
# and the largest single ratio, ours over pngquant's.  Goal: every total
# <= 1.00 and no file above 1.03.
# Then the smallest level: `duviza --png-level max` at 256 colours against
# zopflipng (default settings) run on pngquant's file.  Goal: within 1 %.
# Then the writer alone changes bytes, not pixels: every picture's pixels
# at the default level equal those at level 0 on one thread (Pillow).
# Then time, median wall-clock seconds of RUNS runs taken in turns, of the
# whole request
# PNG in, 256 colours, PNG out on a 16-megapixel photograph (astronaut
# scaled to 4096 x 4096): ours at the default level, at level 2, at max,
# BASE's default when given (the old default was zlib's level 2 on one
# thread), and pngquant's default.  Goals: ours default <= BASE's default
# and >= 5x faster than pngquant.
#
# Needs: pngquant, zopfli (zopflipng), chromium, adwaita-icon-theme,
# imagemagick, python3-pil (Debian's /usr/bin/python3), fonts-dejavu-core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
work=$root/build/file-size
mkdir -p "$work/in" "$work/out"
duviza=${DUVIZA:-$root/build/native/bin/duviza}
base=${BASE:-}
python=/usr/bin/python3
[ -x "$duviza" ] || { echo "file_size.sh: build the native preset first ($duviza)" >&2; exit 1; }
for tool in pngquant zopflipng chromium convert; do
  command -v "$tool" > /dev/null || { echo "file_size.sh: $tool is missing (apt-get install pngquant zopfli chromium imagemagick)" >&2; exit 1; }
done

# --- the pictures --------------------------------------------------------
pages=(/usr/share/doc/python3/python-policy.html /usr/share/doc/zlib1g-dev/examples/zlib_how.html
       /usr/share/doc/libjs-underscore/index.html /usr/share/doc/libarmadillo11/docs.html)
icons=(places/folder-pictures mimetypes/x-office-document mimetypes/image-x-generic
       mimetypes/application-x-executable mimetypes/audio-x-generic devices/camera-web
       devices/drive-harddisk devices/printer-network)
declare -A category
n=0
for page in "${pages[@]}"; do
  n=$((n + 1))
  out=$work/in/screenshot$n.png
  if [ ! -s "$out" ]; then
    [ -f "$page" ] || { echo "file_size.sh: $page is missing" >&2; exit 1; }
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,1600 \
      --screenshot="$out" "file://$page" > /dev/null 2>&1
  fi
  category[$out]=screenshots
done
for icon in "${icons[@]}"; do
  out=$work/in/icon-$(basename "$icon").png
  [ -s "$out" ] || cp "/usr/share/icons/Adwaita/512x512/$icon.png" "$out"
  category[$out]=icons
done
[ -s "$work/in/diagram.png" ] || { "$python" "$root/bench/make_diagram.py" "$work/diagram.bmp" &&
                                   convert "$work/diagram.bmp" "PNG24:$work/in/diagram.png"; }
[ -s "$work/in/gradient.png" ] || "$python" - "$work/in/gradient.png" << 'PY'
import sys
from PIL import Image
w, h = 20000, 100
row = bytes(v for x in range(w) for v in (x * 255 // (w - 1), 40 + x * 150 // (w - 1), 255 - x * 255 // (w - 1)))
Image.frombytes("RGB", (w, h), row * h).save(sys.argv[1])
PY
[ -s "$work/in/flat.png" ] || "$python" -c "
import sys
from PIL import Image
Image.new('RGB', (4000, 4000), (70, 130, 180)).save(sys.argv[1])" "$work/in/flat.png"
for g in diagram gradient flat; do category[$work/in/$g.png]=graphics; done
for p in astronaut_512 chelsea_451x300 coffee_600x400 rocket_640x427; do
  [ -s "$work/in/$p.png" ] || convert "$root/samples/$p.bmp" "PNG24:$work/in/$p.png"
  category[$work/in/$p.png]=photos
done
mapfile -t pictures < <(printf '%s\n' "${!category[@]}" | sort)

size() { stat -c %s "$1"; }
ratio() { echo "$1 $2" | awk '{printf "%.3f", $1 / $2}'; }

# --- sizes against pngquant ---------------------------------------------
echo "ours: $duviza"
printf '%-7s %-12s %12s %12s %9s %9s  %s\n' colours category pngquant ours "x total" "x worst" "worst file"
for colours in 256 64 16; do
  declare -A pq_total=() our_total=() worst=() worst_file=()
  for picture in "${pictures[@]}"; do
    name=$(basename "$picture" .png)
    c=${category[$picture]}
    pq=$work/out/$name-$colours-pq.png
    ours=$work/out/$name-$colours-ours.png
    pngquant --force --output "$pq" "$colours" "$picture"
    "$duviza" reduce "$picture" "$ours" --colors "$colours" -q -f
    pq_total[$c]=$(( ${pq_total[$c]:-0} + $(size "$pq") ))
    our_total[$c]=$(( ${our_total[$c]:-0} + $(size "$ours") ))
    r=$(ratio "$(size "$ours")" "$(size "$pq")")
    if [ -z "${worst[$c]:-}" ] || awk -v a="$r" -v b="${worst[$c]}" 'BEGIN {exit !(a > b)}'; then
      worst[$c]=$r
      worst_file[$c]=$name
    fi
  done
  for c in screenshots icons graphics photos; do
    printf '%-7s %-12s %12d %12d %9s %9s  %s\n' "$colours" "$c" "${pq_total[$c]}" "${our_total[$c]}" \
      "$(ratio "${our_total[$c]}" "${pq_total[$c]}")" "${worst[$c]}" "${worst_file[$c]}"
  done
done

# --- the smallest level against zopflipng ---------------------------------
echo
printf '%-12s %14s %12s %9s\n' category "zopflipng(pq)" "ours max" "x"
declare -A z_total=() max_total=()
for picture in "${pictures[@]}"; do
  name=$(basename "$picture" .png)
  c=${category[$picture]}
  pq=$work/out/$name-256-pq.png
  z=$work/out/$name-256-zopflipng.png
  max=$work/out/$name-256-max.png
  zopflipng -y "$pq" "$z" > /dev/null
  "$duviza" reduce "$picture" "$max" --colors 256 --png-level max -q -f
  z_total[$c]=$(( ${z_total[$c]:-0} + $(size "$z") ))
  max_total[$c]=$(( ${max_total[$c]:-0} + $(size "$max") ))
done
for c in screenshots icons graphics photos; do
  printf '%-12s %14d %12d %9s\n' "$c" "${z_total[$c]}" "${max_total[$c]}" "$(ratio "${max_total[$c]}" "${z_total[$c]}")"
done

# --- the writer changes bytes, not pixels ---------------------------------
same=yes
for picture in "${pictures[@]}"; do
  name=$(basename "$picture" .png)
  "$duviza" reduce "$picture" "$work/out/$name-stored.png" --colors 256 --png-level 0 --threads 1 -q -f
  "$python" - "$work/out/$name-256-ours.png" "$work/out/$name-stored.png" "$work/out/$name-256-max.png" << 'PY' || same=NO
import sys
from PIL import Image
pixels = [Image.open(p).convert("RGBA").tobytes() for p in sys.argv[1:]]
sys.exit(0 if all(p == pixels[0] for p in pixels) else 1)
PY
done
echo
echo "pixels the same at the default level, level 0 on one thread and max: $same"

# --- time of the whole 16-megapixel request -------------------------------
photo=$work/photo_4096.png
[ -s "$photo" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4096x4096 -type TrueColor "PNG24:$photo"
. "$root/bench/timing.sh"  # median, seconds
# The commands take turns, run by run, so that a change in the machine's
# load falls on all of them alike.
names=("ours (default)" "ours --png-level 2" "ours --png-level max")
outs=("$work/out/t-default.png" "$work/out/t-2.png" "$work/out/t-max.png")
commands=("$duviza reduce $photo ${outs[0]} --colors 256 -q -f"
          "$duviza reduce $photo ${outs[1]} --colors 256 --png-level 2 -q -f"
          "$duviza reduce $photo ${outs[2]} --colors 256 --png-level max -q -f")
if [ -n "$base" ]; then
  names+=("BASE (default)")
  outs+=("$work/out/t-base.png")
  commands+=("$base reduce $photo $work/out/t-base.png --colors 256 -q -f")
fi
names+=("pngquant (default)")
outs+=("$work/out/t-pq.png")
commands+=("pngquant --force --output $work/out/t-pq.png 256 $photo")
for c in "${commands[@]}"; do $c > /dev/null 2>&1; done  # warm-up
declare -A times=()
for ((r = 0; r < runs; ++r)); do
  for i in "${!commands[@]}"; do
    # shellcheck disable=SC2086
    times[$i]="${times[$i]:-} $(seconds ${commands[$i]})"
  done
done
: > "$work/times"
for i in "${!commands[@]}"; do
  printf '%s %s %s\n' "${names[$i]}" "$(printf '%s\n' ${times[$i]} | median)" "$(size "${outs[$i]}")" >> "$work/times"
done
echo
echo "16 MP PNG -> 256 colours -> PNG, median of $runs runs (seconds; ratios to ours at the default level)"
ours_time=$(awk '/^ours \(default\)/ {print $(NF - 1)}' "$work/times")
printf '%-22s %9s %11s %12s\n' "" seconds "x ours" bytes
while read -r line; do
  name=${line% * *}
  rest=${line##"$name" }
  t=${rest% *}
  b=${rest#* }
  printf '%-22s %9.3f %11s %12d\n' "$name" "$t" "$(ratio "$t" "$ours_time")" "$b"
done < "$work/times"
