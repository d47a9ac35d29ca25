#!/usr/bin/env bash
# How much faster is a batch with one worker per core than one file at a
# time?  64 one-megapixel photographs, PNG in and PNG out with standard-256,
# `duviza reduce IN... -o DIR -j 1` against `-j CORES`, side by side in one
# hyperfine run; prints the ratio of the medians and its share of the cores.
#
#   bench/batch_speedup.sh          (RUNS=5, CORES=$(nproc), METHOD=standard-256 by default)
#
# The pictures are made once from samples/ by ImageMagick (each sample
# scaled to about a megapixel, then flipped, rotated and shifted in hue, so
# no two files are alike) and cached in build/bench-batch/.
#
# Needs: hyperfine, imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
cores=${CORES:-$(nproc)}
method=${METHOD:-standard-256}
work=$root/build/bench-batch
duviza=${DUVIZA:-$root/build/native/bin/duviza}
if [ ! -x "$duviza" ]; then
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza > /dev/null)
fi

if [ "$(ls "$work/in" 2>/dev/null | wc -l)" != 64 ]; then
  rm -rf "$work/in"
  mkdir -p "$work/in"
  n=0
  for sample in astronaut_512 chelsea_451x300 wizard rose; do
    for variant in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
      turn=$(( (variant % 4) * 90 ))
      flip=$([ $((variant / 4 % 2)) = 1 ] && echo -flop || echo +flop)
      hue=$(( 100 + (variant / 8) * 15 - 7 ))
      convert "$root/samples/$sample.bmp" -resize 1000000@ -rotate "$turn" "$flip" \
        -modulate "100,100,$hue" -type TrueColor "$work/in/$(printf 'photo%02d' $n)_$sample.png"
      n=$((n + 1))
    done
  done
fi
rm -rf "$work/out1" "$work/outN"
mkdir -p "$work/out1" "$work/outN"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "64 pictures of $(identify -format '%w x %h\n' "$work/in/photo00_astronaut_512.png"), ... ; $cores cores; method $method"

hyperfine -N -w 1 -r "$runs" --export-json "$work/batch.json" \
  -n "one-at-a-time" "$duviza reduce $(echo "$work"/in/*.png) -o $work/out1 -m $method -q -f -j 1" \
  -n "one-per-core" "$duviza reduce $(echo "$work"/in/*.png) -o $work/outN -m $method -q -f -j $cores" > /dev/null
diff -r "$work/out1" "$work/outN" > /dev/null || { echo "the outputs differ" >&2; exit 1; }
/usr/bin/python3 - "$work/batch.json" "$cores" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
cores = int(sys.argv[2])
one, many = results[0]["median"], results[1]["median"]
cpu = [r["user"] + r["system"] for r in results]
print("-j 1: median %.3f s; -j %d: median %.3f s" % (one, cores, many))
print("speed-up %.2f x = %.2f x cores (goal: at least 0.70 x cores)" % (one / many, one / many / cores))
# The processor time of the whole batch: equal at both settings when the
# workers share nothing but the cores, so a shortfall above comes from the
# machine's other load, not from the batch.
print("processor time per batch: %.2f s at -j 1, %.2f s at -j %d (ratio %.2f)" % (cpu[0], cpu[1], cores, cpu[1] / cpu[0]))
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
