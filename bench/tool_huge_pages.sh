#!/usr/bin/env bash
# Does the tool's huge-page buffer pay?  Times the native duviza against the
# same tool built with its buffers on the plain heap (TOOL_HUGE_PAGES=0), in
# one run, on a 16-megapixel picture, BMP to BMP (where the tool's own
# memory is most of the time) and PNG to PNG (where the codec is), and
# prints the ratio of the medians.
#
#   bench/tool_huge_pages.sh        (RUNS=15 by default)
#
# Needs: hyperfine, imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-15}
work=$root/build/bench-huge-pages
mkdir -p "$work"

(cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza > /dev/null)
cmake -S "$root" -B "$work/heap" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUVIZA_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS=-DTOOL_HUGE_PAGES=0 > /dev/null
cmake --build "$work/heap" --target duviza > /dev/null
huge=$root/build/native/bin/duviza
heap=$work/heap/bin/duviza

picture=$work/astronaut_4096.bmp
[ -f "$picture" ] || convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4096x4096 \
  -type TrueColor "BMP3:$picture"
[ -f "$work/astronaut_4096.png" ] || convert "$picture" "$work/astronaut_4096.png"
echo "THP mode: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"

for kind in bmp png; do
  in=$work/astronaut_4096.$kind
  hyperfine -N -w 2 -r "$runs" --export-json "$work/$kind.json" \
    -n huge-pages "$huge reduce $in $work/out-huge.$kind -m cube-diffuse -q" \
    -n heap "$heap reduce $in $work/out-heap.$kind -m cube-diffuse -q" > /dev/null
  cmp -s "$work/out-huge.$kind" "$work/out-heap.$kind" || { echo "outputs differ" >&2; exit 1; }
  /usr/bin/python3 - "$work/$kind.json" "$kind" <<'PY'
import json, sys
r = {b["command"]: b["median"] for b in json.load(open(sys.argv[1]))["results"]}
print("%s -> %s: median %.3f s with huge pages, %.3f s on the heap: heap / huge pages = %.2f"
      % (sys.argv[2].upper(), sys.argv[2].upper(), r["huge-pages"], r["heap"], r["heap"] / r["huge-pages"]))
PY
done
