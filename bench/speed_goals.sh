#!/usr/bin/env bash
# Every core on the default path, and several requests at once: the goals
# measured side by side in this one run, as ratios of medians.
#
#   bench/speed_goals.sh        (RUNS=5 by default; PYTHON_PREFIX=an installed prefix
#                                for the Python rows, else they are skipped)
#
#  1. 16 MP photograph, PNG in and out, --colors 256, default dithering, all
#     cores: against the tool's own decode + encode alone (--method
#     standard-256: the same files read and written, a trivial mapping;
#     goal: within 1.5 x) and against pngquant's default (goal: >= 10 x
#     faster).
#  2. The library's choose + dither as the tool and the Python package run
#     them (bench/threads/threads_driver.cc: the palette search and the
#     banded selective diffusion, RDB_BANDS) on all cores against one
#     (goal: >= 6 x).
#  3. The same bytes for --threads 1, 2, 3, 8, 64 and all cores.
#  4. Python: duviza.quantize against Pillow's quantize(256) on the decoded
#     photograph (goal: >= 3 x), and eight threads over sixteen 1 MP tiles
#     against the same calls one after another (goal: <= 0.2 x the serial
#     time).
#  5. An animated GIF of 24 frames of 320 x 240: --colors 64 --dither none
#     against gifsicle --colors 64 (goal: no slower), the default dithering
#     (goal: within 2 x of gifsicle), and the peak RSS (goal: within 2 x).
#  6. A 48 MP PNG, --colors 256: peak RSS against pngquant's (goal: no
#     higher).
# The machine is shared: the load average is printed before each part;
# read the ratios, not the seconds.
#
# Needs: hyperfine, imagemagick, pngquant, gifsicle, GNU time (/usr/bin/time),
# python3-pil and python3-numpy for part 4.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
build=$root/build/native
duviza=$build/bin/duviza
driver=$build/bin/threads_driver
work=$root/build/bench-speed
all=$(nproc)
for tool in hyperfine convert pngquant gifsicle /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "speed_goals.sh: $tool is missing" >&2; exit 1; }
done
if [ ! -x "$duviza" ] || [ ! -x "$driver" ]; then
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native -j6 --target duviza threads_driver > /dev/null)
fi
mkdir -p "$work/out"
photo=$work/photo16
[ -f "$photo.png" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4000x4000! -type TrueColor "PNG24:$photo.png"
[ -f "$photo.bmp" ] || convert "$photo.png" -type TrueColor "BMP3:$photo.bmp"
load() { echo "  (load average $(cut -d' ' -f1-3 /proc/loadavg), $all processors)"; }
median_of() {  # median_of JSON NAME
  /usr/bin/python3 -c 'import json,sys; r={x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}; print(r[sys.argv[2]])' "$1" "$2"
}
ratio() { /usr/bin/python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "1. 16 MP PNG -> PNG, --colors 256, default dithering, $all threads"; load
hyperfine -N -w 1 -r "$runs" --export-json "$work/one.json" \
  -n decode+encode "$duviza reduce $photo.png $work/out/s.png -m standard-256 -q -f" \
  -n duviza "$duviza reduce $photo.png $work/out/d.png --colors 256 -q -f" \
  -n pngquant "pngquant --force -o $work/out/pq.png $photo.png" > /dev/null
de=$(median_of "$work/one.json" decode+encode); d=$(median_of "$work/one.json" duviza); pq=$(median_of "$work/one.json" pngquant)
printf '  decode+encode %.3f s, duviza %.3f s, pngquant %.3f s\n' "$de" "$d" "$pq"
echo "  duviza / decode+encode: $(ratio "$d" "$de") x (goal <= 1.5)"
echo "  pngquant / duviza: $(ratio "$pq" "$d") x (goal >= 10)"

echo "2. the library's choose + banded dither on 16 MP, one thread against $all"; load
"$driver" "$photo.bmp" "$all" "$runs" > "$work/stages.txt"
sed 's/^/  /' "$work/stages.txt"
/usr/bin/python3 - "$work/stages.txt" <<'PY'
import re, sys
t = {}
for line in open(sys.argv[1]):
    m = re.match(r"(\w+)\s+one thread ([\d.]+) s, \d+ threads ([\d.]+) s", line)
    if m:
        t[m.group(1)] = (float(m.group(2)), float(m.group(3)))
one = t["choose"][0] + t["bands"][0]
many = t["choose"][1] + t["bands"][1]
print("  choose + bands: one thread %.3f s, all %.3f s: %.2f x (goal >= 6)" % (one, many, one / many))
PY

echo "3. the same bytes for every thread count"
status=0
for picture in "$photo.png" "$root/samples/chelsea_451x300.bmp"; do
  base=""
  for t in 1 2 3 8 64 "$all"; do
    "$duviza" reduce "$picture" "$work/out/same.png" --colors 256 -q -f --threads "$t"
    sum=$(sha256sum < "$work/out/same.png")
    if [ -z "$base" ]; then base=$sum; elif [ "$sum" != "$base" ]; then
      echo "  $(basename "$picture") --threads $t: DIFFERENT bytes"; status=1; fi
  done
  echo "  $(basename "$picture"): --threads 1, 2, 3, 8, 64, $all: $([ $status = 0 ] && echo the same bytes || echo DIFFER)"
done

echo "4. Python"; load
if [ -n "${PYTHON_PREFIX:-}" ]; then
  venv=$work/venv
  if [ ! -x "$venv/bin/python" ]; then
    /usr/bin/python3 -m venv --system-site-packages "$venv"
    DUVIZA_LIBRARY_DIR=$PYTHON_PREFIX/lib "$venv/bin/python" -m pip install --quiet --no-index \
      --no-build-isolation --no-cache-dir "$root/python" > "$work/pip.log" 2>&1
  fi
  (cd "$work" && "$venv/bin/python" - "$photo.png" "$runs" <<'PY'
import statistics, sys, threading, time
import numpy
from PIL import Image
import duviza

image = Image.open(sys.argv[1]).convert("RGB")
runs = int(sys.argv[2])

def median(call):
    call()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)

ours = median(lambda: duviza.quantize(image, colors=256))
pillow = median(lambda: image.quantize(256))
print("  duviza.quantize %.3f s, Image.quantize(256) %.3f s: Pillow / duviza %.2f x (goal >= 3)"
      % (ours, pillow, pillow / ours))
whole = numpy.asarray(image)
tiles = [numpy.ascontiguousarray(whole[y:y + 1000, x:x + 1000])
         for y in range(0, 4000, 1000) for x in range(0, 4000, 1000)]

def serial():
    for tile in tiles:
        duviza.quantize_array(tile, colors=256)

def eight_threads():
    chunks = [tiles[i::8] for i in range(8)]
    def work(chunk):
        for tile in chunk:
            duviza.quantize_array(tile, colors=256)
    threads = [threading.Thread(target=work, args=(c,)) for c in chunks]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

one = median(serial)
eight = median(eight_threads)
print("  sixteen 1 MP tiles: one after another %.3f s, eight threads %.3f s: %.2f x the serial time (goal <= 0.2)"
      % (one, eight, eight / one))
PY
  )
else
  echo "  skipped: set PYTHON_PREFIX to an installed prefix (cmake --install build/native --prefix P)"
fi

echo "5. animated GIF, 24 frames of 320 x 240"; load
gif=$work/anim24.gif
if [ ! -f "$gif" ]; then
  rm -f "$work"/frame-*.png
  for i in $(seq 0 23); do
    convert "$root/samples/astronaut_512.bmp" -resize "$((100 + 2 * i))%" -gravity center \
      -crop 320x240+0+0 +repage "$work/frame-$(printf %02d "$i").png"
  done
  convert +dither -loop 0 -delay 4 "$work"/frame-*.png "$gif"
fi
hyperfine -N -w 1 -r "$runs" --export-json "$work/gif.json" \
  -n gifsicle "gifsicle --colors 64 $gif -o $work/out/g.gif" \
  -n "duviza --dither none" "$duviza reduce $gif $work/out/n.gif --colors 64 --dither none -q -f" \
  -n "duviza default" "$duviza reduce $gif $work/out/f.gif --colors 64 -q -f" > /dev/null
g=$(median_of "$work/gif.json" gifsicle); n=$(median_of "$work/gif.json" "duviza --dither none"); f=$(median_of "$work/gif.json" "duviza default")
printf '  gifsicle %.3f s, duviza --dither none %.3f s, duviza default %.3f s\n' "$g" "$n" "$f"
echo "  duviza --dither none / gifsicle: $(ratio "$n" "$g") x (goal <= 1); default / gifsicle: $(ratio "$f" "$g") x (goal <= 2)"
rss() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }
gr=$(rss gifsicle --colors 64 "$gif" -o "$work/out/g.gif")
dr=$(rss "$duviza" reduce "$gif" "$work/out/f.gif" --colors 64 -q -f)
echo "  peak RSS: gifsicle $gr KB, duviza $dr KB: $(ratio "$dr" "$gr") x (goal <= 2)"

echo "6. 48 MP PNG -> PNG, --colors 256, peak RSS"; load
big=$work/photo48
[ -f "$big.png" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 8000x6000! -type TrueColor "PNG24:$big.png"
pr=$(rss pngquant --force -o "$work/out/pq48.png" "$big.png")
dr=$(rss "$duviza" reduce "$big.png" "$work/out/d48.png" --colors 256 -q -f)
echo "  peak RSS: pngquant $pr KB, duviza $dr KB: $(ratio "$dr" "$pr") x (goal <= 1)"
exit $status
