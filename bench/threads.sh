#!/usr/bin/env bash
# Every core on one picture: how much faster is a request on all cores than
# on one, and than pngquant, with the same bytes?  All in this one run.
#
#   bench/threads.sh        (RUNS=5, THREADS=$(nproc) by default; DUVIZA=another build)
#
# The photograph: samples/astronaut_512.bmp scaled by ImageMagick to
# 4000 x 4000 (16 MP), cached in build/bench-threads/ as PNG and BMP.
#
# Prints, as medians of RUNS runs by hyperfine, side by side:
#   1. PNG in and out, --colors 256 with the default dithering: --threads
#      THREADS against --threads 1 (goal >= 4 x) and against pngquant's
#      default (goal >= 15 x);
#   2. --colors 256 --dither none: the whole request against decoding and
#      encoding the PNGs alone (the same files through --method
#      standard-256, whose mapping is a small part of it; goal: within 3 x);
#   3. the library's stages on their own (bench/threads/threads_driver.cc,
#      through the buffer entry points): the palette search, the nearest
#      mapping (goal >= 8 x), the plain and the selective diffusion (which
#      run on one thread), one thread against THREADS;
#   4. the same bytes for --threads 1, 2, 3, 8 and THREADS, dithered and
#      not, on this photograph and on every sample; the script fails if not.
#
# Needs: hyperfine, imagemagick, pngquant.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
threads=${THREADS:-$(nproc)}
build=$root/build/native
duviza=${DUVIZA:-$build/bin/duviza}
driver=$build/bin/threads_driver
work=$root/build/bench-threads
for tool in hyperfine convert pngquant; do
  command -v "$tool" > /dev/null || { echo "threads.sh: $tool is missing" >&2; exit 1; }
done
if [ ! -x "$duviza" ] || [ ! -x "$driver" ]; then
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza threads_driver > /dev/null)
fi
mkdir -p "$work/out"
photo=$work/photo16
[ -f "$photo.png" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4000x4000! -type TrueColor "PNG24:$photo.png"
[ -f "$photo.bmp" ] || convert "$photo.png" -type TrueColor "BMP3:$photo.bmp"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $threads threads; $(identify -format '%w x %h' "$photo.png")"

ratio() {  # ratio JSON: the medians of every command, and each against the first
  /usr/bin/python3 - "$1" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
for r in results:
    print("  %-34s median %.3f s   first / this %.2f x" % (r["command"], r["median"], base / r["median"]))
if len(results) > 2:
    print("  %s / %s: %.2f x" % (results[1]["command"], results[2]["command"],
                                 results[1]["median"] / results[2]["median"]))
PY
}

echo "1. --colors 256, default dithering, PNG in and out"
hyperfine -N -w 1 -r "$runs" --export-json "$work/dithered.json" \
  -n "pngquant (default)" "pngquant --force -o $work/out/pq.png $photo.png" \
  -n "duviza --threads 1" "$duviza reduce $photo.png $work/out/d1.png --colors 256 -q -f --threads 1" \
  -n "duviza --threads $threads" "$duviza reduce $photo.png $work/out/dN.png --colors 256 -q -f --threads $threads" \
  > /dev/null
ratio "$work/dithered.json"

echo "2. --colors 256 --dither none, against decoding and encoding alone"
hyperfine -N -w 1 -r "$runs" --export-json "$work/nearest.json" \
  -n "decode+encode (standard-256)" "$duviza reduce $photo.png $work/out/s.png -m standard-256 -q -f" \
  -n "duviza --dither none --threads 1" "$duviza reduce $photo.png $work/out/n1.png --colors 256 --dither none -q -f --threads 1" \
  -n "duviza --dither none --threads $threads" "$duviza reduce $photo.png $work/out/nN.png --colors 256 --dither none -q -f --threads $threads" \
  > /dev/null
ratio "$work/nearest.json"

echo "3. the library's stages"
"$driver" "$photo.bmp" "$threads" "$runs" | sed 's/^/  /'

echo "4. the same bytes for every thread count"
status=0
for picture in "$photo.png" "$root"/samples/*.bmp; do
  for dither in fs none; do
    base=""
    for t in 1 2 3 8 "$threads"; do
      out=$work/out/same-$t.png
      "$duviza" reduce "$picture" "$out" --colors 256 --dither "$dither" -q -f --threads "$t"
      sum=$(sha256sum < "$out")
      if [ -z "$base" ]; then base=$sum; elif [ "$sum" != "$base" ]; then
        echo "  $(basename "$picture") --dither $dither --threads $t: DIFFERENT bytes"; status=1
      fi
    done
    echo "  $(basename "$picture") --dither $dither: --threads 1, 2, 3, 8, $threads give the same bytes"
  done
done
exit $status
