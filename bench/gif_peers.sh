#!/usr/bin/env bash
# An animated GIF reduced to 64 colours: size, closeness and time of ours
# against gifsicle, side by side in this one run.
#
#   bench/gif_peers.sh          (FRAMES=60 COLOURS=64 RUNS=5 by default;
#                                INPUT=an animated GIF to use instead, e.g.
#                                python3-imageio's newtonscradle.gif)
#
# The animation: samples/astronaut_512.bmp panned and zoomed by ImageMagick,
# FRAMES frames of 320 x 240 written as a GIF without dithering (+dither,
# each frame its own 256 colours), 4/100 s a frame and 1 s for the last,
# looping for ever; cached under build/gif-peers/.
# Rows, each reducing it to COLOURS colours:
#   gifsicle            gifsicle --colors N IN -o OUT      (no dithering: its default)
#   gifsicle --dither   gifsicle --colors N --dither IN -o OUT
#   ours                duviza reduce IN OUT --colors N     (our default for an
#                        animation: nearest colours, --lossy 12 bounded by
#                        three times each pixel's own error)
#   ours --dither none  ... --dither none (nearest colours, the default lossy)
#   ours --lossy 0      ... --lossy 0 (nearest colours alone)
#   ours --dither fs    ... --dither fs (selective Floyd-Steinberg, no lossy:
#                        the default for animations before)
#   ours --lossy 12     ... --lossy 12 (a pixel may take the colour before it
#                        within a distance of 12, as gifsicle's --lossy trades)
#   ours --dither fs --lossy 12
# Goal: ours (the default) no larger than gifsicle, its PSNR above.
# "frames" and "delays" say whether every frame and every delay of the input
# is in the output (ImageMagick's identify reads both); PSNR is over every
# frame as shown (ImageMagick's -coalesce) against the input, all channels
# of all frames in one mean squared error; size is the output's bytes, and
# "x gifsicle" that size over gifsicle's (no dithering) in the same run.
# Time is the median wall-clock seconds of RUNS runs, and "x time" that
# over gifsicle's median in the same run; "RSS MB" is the peak resident
# memory of one more run (/usr/bin/time -v, "Maximum resident set size"),
# "x RSS" that over gifsicle's.  The machine is shared: read the ratios,
# not the seconds.  Goals: ours --dither none no slower than gifsicle
# (x time <= 1), ours within 2x, and x RSS within 2.
#
# Needs: gifsicle, imagemagick, python3, GNU time (/usr/bin/time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${FRAMES:-60}
colours=${COLOURS:-64}
runs=${RUNS:-5}
work=$root/build/gif-peers
mkdir -p "$work"
duviza=$root/build/native/bin/duviza
if [ ! -x "$duviza" ]; then
  echo "building duviza (native preset)..." >&2
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza > /dev/null)
fi
for tool in gifsicle convert identify python3 /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "gif_peers.sh: $tool is missing (apt-get install gifsicle imagemagick)" >&2; exit 1; }
done

input=${INPUT:-$work/anim-$frames.gif}
if [ ! -s "$input" ]; then
  echo "making the animation ($frames frames)..." >&2
  rm -f "$work"/frame-*.png
  for ((i = 0; i < frames; ++i)); do
    convert "$root/samples/astronaut_512.bmp" -resize "$((100 + i))%" \
      -crop "320x240+$((20 + 2 * i))+$((10 + 2 * i))" +repage "$work/frame-$(printf %03d "$i").png"
  done
  last=$work/frame-$(printf %03d $((frames - 1))).png
  convert +dither -loop 0 -delay 4 $(ls "$work"/frame-*.png | grep -v "$last") -delay 100 "$last" "$input"
  rm -f "$work"/frame-*.png
fi
convert "$input" -coalesce -depth 8 "rgb:$work/input.rgb"
identify -format '%T\n' "$input" > "$work/input.delays"

. "$root/bench/timing.sh"  # median, seconds

psnr() {
  python3 - "$work/input.rgb" "$1" << 'PY'
import math, sys
a = open(sys.argv[1], 'rb').read()
b = open(sys.argv[2], 'rb').read()
if len(a) != len(b):
    print("n/a")
    sys.exit()
square = [(d - 255) ** 2 for d in range(511)]
total = sum(square[x - y + 255] for x, y in zip(a, b))
print("inf" if total == 0 else "%.2f" % (10 * math.log10(255 * 255 * len(a) / total)))
PY
}

# Peak resident memory of one run, in kB.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}

gifsicle_size=
gifsicle_time=
gifsicle_rss=
row() {
  local name=$1 out=$2
  shift 2
  local times=()
  for ((r = 0; r < runs; ++r)); do times+=("$(seconds "$@")"); done
  local time size frames_ok delays_ok ratio rss
  time=$(printf '%s\n' "${times[@]}" | median)
  rss=$(peak_kb "$@")
  size=$(stat -c %s "$out")
  [ -z "$gifsicle_size" ] && gifsicle_size=$size
  [ -z "$gifsicle_time" ] && gifsicle_time=$time
  [ -z "$gifsicle_rss" ] && gifsicle_rss=$rss
  identify -format '%T\n' "$out" > "$work/out.delays"
  frames_ok=$([ "$(wc -l < "$work/out.delays")" = "$(wc -l < "$work/input.delays")" ] && echo yes || echo NO)
  delays_ok=$(cmp -s "$work/out.delays" "$work/input.delays" && echo yes || echo NO)
  convert "$out" -coalesce -depth 8 "rgb:$work/out.rgb"
  ratio=$(echo "$size / $gifsicle_size" | bc -l)
  printf '%-28s %6s %6s %10d %10.3f %9s %9.3f %7.2f %7.1f %6.2f\n' "$name" "$frames_ok" "$delays_ok" "$size" "$ratio" \
    "$(psnr "$work/out.rgb")" "$time" "$(echo "$time / $gifsicle_time" | bc -l)" "$(echo "$rss / 1024" | bc -l)" \
    "$(echo "$rss / $gifsicle_rss" | bc -l)"
}

echo "input: $input, $(wc -l < "$work/input.delays") frames, $(stat -c %s "$input") bytes; $colours colours; median of $runs runs"
printf '%-28s %6s %6s %10s %10s %9s %9s %7s %7s %6s\n' "" frames delays bytes "x gifsicle" "PSNR dB" seconds \
  "x time" "RSS MB" "x RSS"
row "gifsicle" "$work/gifsicle.gif" gifsicle --colors "$colours" "$input" -o "$work/gifsicle.gif"
row "gifsicle --dither" "$work/gifsicle-dither.gif" gifsicle --colors "$colours" --dither "$input" -o "$work/gifsicle-dither.gif"
row "ours" "$work/ours.gif" "$duviza" reduce "$input" "$work/ours.gif" --colors "$colours" -q -f
row "ours --dither none" "$work/ours-none.gif" "$duviza" reduce "$input" "$work/ours-none.gif" --colors "$colours" \
  --dither none -q -f
row "ours --lossy 0" "$work/ours-nearest.gif" "$duviza" reduce "$input" "$work/ours-nearest.gif" --colors "$colours" \
  --lossy 0 -q -f
row "ours --dither fs" "$work/ours-fs.gif" "$duviza" reduce "$input" "$work/ours-fs.gif" --colors "$colours" \
  --dither fs -q -f
row "ours --lossy 12" "$work/ours-lossy.gif" "$duviza" reduce "$input" "$work/ours-lossy.gif" --colors "$colours" \
  --lossy 12 -q -f
row "ours --dither fs --lossy 12" "$work/ours-fs-lossy.gif" "$duviza" reduce "$input" "$work/ours-fs-lossy.gif" \
  --colors "$colours" --dither fs --lossy 12 -q -f
