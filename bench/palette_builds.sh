#!/usr/bin/env bash
# Two builds of the palette subsystem side by side: is this build's palette
# search and diffusion as fast as another's (a build of the branch point,
# say), with the same results?  All in this one run.
#
#   bench/palette_builds.sh BASE_BUILD_DIR [THIS_BUILD_DIR]   (RUNS=7, THREADS=4)
#
# Both directories are native builds holding bin/palette_bench and
# bin/threads_driver (cmake --build --preset native --target palette_bench
# threads_driver); THIS_BUILD_DIR defaults to build/native.  The pictures:
# samples/astronaut_512.bmp scaled by ImageMagick to 4000 x 4000 (16 MP,
# cached in build/bench-reshape/) and samples/rocket_640x427.bmp.
#
# Prints the median seconds of RUNS runs of each stage for both builds, run
# in turn (base, this, base, this ...) so that the machine's load falls on
# both alike, and base / this: above 1 means this build is faster.  The
# script fails when the two builds' output pictures differ.
#
# Needs: imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?usage: palette_builds.sh BASE_BUILD_DIR [THIS_BUILD_DIR]}
this=${2:-$root/build/native}
runs=${RUNS:-7}
threads=${THREADS:-4}
work=$root/build/bench-reshape
command -v convert > /dev/null || { echo "palette_builds.sh: convert (imagemagick) is missing" >&2; exit 1; }
mkdir -p "$work"
photo=$work/photo16.bmp
[ -f "$photo" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4000x4000! -type TrueColor "BMP3:$photo"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs runs; $threads threads for threads_driver"

log=$work/times.txt
: > "$log"
for ((run = 0; run < runs; ++run)); do
  for side in base this; do
    dir=$base
    [ "$side" = this ] && dir=$this
    for picture in "$photo" "$root/samples/rocket_640x427.bmp"; do
      name=$(basename "$picture" .bmp)
      for colours in 256 16; do
        for dither in "" --dither; do
          out=$work/$side-$name-$colours${dither}.bmp
          line=$("$dir/bin/palette_bench" "$picture" "$out" "$colours" $dither)
          echo "$side palette_bench $name $colours ${dither:-nearest} $line" >> "$log"
        done
      done
    done
    "$dir/bin/threads_driver" "$photo" "$threads" 1 | sed "s/^/$side threads_driver /" >> "$log"
  done
done

for picture in "$photo" "$root/samples/rocket_640x427.bmp"; do
  name=$(basename "$picture" .bmp)
  for colours in 256 16; do
    for dither in "" --dither; do
      cmp -s "$work/base-$name-$colours${dither}.bmp" "$work/this-$name-$colours${dither}.bmp" ||
        { echo "palette_builds.sh: $name at $colours ${dither:-nearest}: the builds differ" >&2; exit 1; }
    done
  done
done

/usr/bin/python3 - "$log" <<'PY'
import re, statistics, sys
times = {}
for line in open(sys.argv[1]):
    words = line.split()
    side, tool = words[0], words[1]
    if tool == "palette_bench":
        key = "palette_bench %s %s %s" % (words[2], words[3], words[4])
        fields = dict(w.split("=") for w in words[5:] if "=" in w)
        for stage in ("choose", "map", "total"):
            times.setdefault((key + " " + stage), {}).setdefault(side, []).append(float(fields[stage]))
    elif tool == "threads_driver":
        m = re.match(r"(\w+)\s+one thread ([\d.]+) s, (\d+) threads ([\d.]+) s", " ".join(words[2:]))
        if m:
            times.setdefault("threads_driver %s one thread" % m.group(1), {}).setdefault(side, []).append(float(m.group(2)))
            times.setdefault("threads_driver %s %s threads" % (m.group(1), m.group(3)), {}).setdefault(side, []).append(float(m.group(4)))
        elif "same bytes" not in line and "medians" not in line:
            print("threads_driver: " + " ".join(words[2:]))
print("%-52s %9s %9s %11s" % ("stage", "base s", "this s", "base/this"))
for key in times:
    b = statistics.median(times[key]["base"])
    t = statistics.median(times[key]["this"])
    print("%-52s %9.3f %9.3f %10.2fx" % (key, b, t, b / t if t > 0 else float("nan")))
PY
echo "the same pictures from both builds"
