#!/usr/bin/env bash
# Pictures with alpha: quality, PNG size and time of ours against pngquant,
# all measured in this one run, printed as one table.
#
#   bench/alpha_peers.sh            (COLOURS="256 64 16" RUNS=5 by default)
#
# Pictures: the RGBA samples (samples/alpha_*.png, drawn by
# scripts/make-alpha-samples.py: soft edges, drop shadows, translucent
# glass, glows), or the files PICTURES names (space-separated).  BIN names
# the folder of another build's duviza (default build/native/bin), to set
# two builds side by side in two runs.  For each picture and colour count N:
#   dithered  ours: duviza reduce IN OUT --colors N --png-level 9
#             pngquant: pngquant N IN
#   nearest   ours: duviza reduce IN OUT --colors N --dither none --png-level 9
#             pngquant: pngquant N --nofs IN
# (the tool as a user runs it: PNG in, indexed PNG with tRNS out; level 9,
# as pngquant compresses; --force, as pngquant's --force, since every run
# after the first writes over the same output).
# Quality: each result and the original are composited on black and on
# white; PSNR over RGB of the composites (the mean of the two), and the
# butteraugli distance of the same composites (Debian's butteraugli; the
# mean of the two; lower is better).  Size: the PNG's bytes.  Time: the
# median wall-clock milliseconds of RUNS runs of the whole command (PNG
# read and write included).  The machine is shared: read the ratios.
#
# Needs: pngquant, butteraugli, python3-numpy and python3-pil (Debian's
# /usr/bin/python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
counts=${COLOURS:-256 64 16}
runs=${RUNS:-5}
bin=${BIN:-$root/build/native/bin}
if [ ! -x "$bin/duviza" ]; then
  echo "building duviza (native preset)..." >&2
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza > /dev/null)
fi
python=/usr/bin/python3
for tool in pngquant butteraugli; do
  command -v $tool > /dev/null || { echo "alpha_peers.sh: apt-get install $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall-clock milliseconds of `runs` runs of the command.
millis() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    # A command that fails is no measurement: stop and say so.
    "$@" > /dev/null 2>&1 || { echo "alpha_peers.sh: failed: $*" >&2; exit 1; }
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

# Writes the composites of $1 on black and white as $2.black.png, $2.white.png.
composites() {
  "$python" - "$1" "$2" <<'EOF'
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGBA")).astype(np.float64)
for name, bg in (("black", 0.0), ("white", 255.0)):
    al = a[..., 3:] / 255.0
    c = np.clip(np.rint(a[..., :3] * al + bg * (1 - al)), 0, 255).astype(np.uint8)
    Image.fromarray(c, "RGB").save(sys.argv[2] + "." + name + ".png")
EOF
}

psnr() {
  "$python" - "$1" "$2" <<'EOF'
import sys
import numpy as np
from PIL import Image
x = np.asarray(Image.open(sys.argv[1])).astype(np.float64)
y = np.asarray(Image.open(sys.argv[2])).astype(np.float64)
mse = ((x - y) ** 2).mean()
print("%.2f" % (99.0 if mse == 0 else 10 * np.log10(255 * 255 / mse)))
EOF
}

# Mean PSNR and butteraugli of result $2 against original $1 (composites).
quality() {
  composites "$2" "$work/r"
  local pb pw bb bw
  pb=$(psnr "$work/o.black.png" "$work/r.black.png")
  pw=$(psnr "$work/o.white.png" "$work/r.white.png")
  bb=$(butteraugli "$work/o.black.png" "$work/r.black.png" | head -1)
  bw=$(butteraugli "$work/o.white.png" "$work/r.white.png" | head -1)
  awk -v a="$pb" -v b="$pw" -v c="$bb" -v d="$bw" 'BEGIN {printf "%.2f %.3f\n", (a+b)/2, (c+d)/2}'
}

printf '%-22s %4s %-8s | %7s %7s | %6s %6s | %6s %6s | %6s %6s\n' \
  picture N mode "PSNR us" "PSNR pq" "BA us" "BA pq" "B us" "B pq" "ms us" "ms pq"
summary=$work/summary
: > "$summary"
for picture in ${PICTURES:-"$root"/samples/alpha_*.png}; do
  name=$(basename "$picture")
  composites "$picture" "$work/o"
  for n in $counts; do
    for mode in dithered nearest; do
      if [ "$mode" = dithered ]; then ours=(--dither fs); theirs=(); else ours=(--dither none); theirs=(--nofs); fi
      us=$work/us.png pq=$work/pq.png
      rm -f "$us" "$pq"
      "$bin/duviza" reduce "$picture" "$us" --colors "$n" "${ours[@]}" --png-level 9 --quiet --force
      pngquant "$n" "${theirs[@]}" --force --output "$pq" "$picture"
      read -r psnr_us ba_us < <(quality "$picture" "$us")
      read -r psnr_pq ba_pq < <(quality "$picture" "$pq")
      size_us=$(stat -c %s "$us") size_pq=$(stat -c %s "$pq")
      ms_us=$(millis "$bin/duviza" reduce "$picture" "$us" --colors "$n" "${ours[@]}" --png-level 9 --quiet --force)
      ms_pq=$(millis pngquant "$n" "${theirs[@]}" --force --output "$pq" "$picture")
      printf '%-22s %4s %-8s | %7s %7s | %6s %6s | %6s %6s | %6s %6s\n' "$name" "$n" "$mode" \
        "$psnr_us" "$psnr_pq" "$ba_us" "$ba_pq" "$size_us" "$size_pq" "$ms_us" "$ms_pq"
      echo "$mode $psnr_us $psnr_pq $ba_us $ba_pq $size_us $size_pq $ms_us $ms_pq" >> "$summary"
    done
  done
done
echo
echo "means per mode (PSNR dB, butteraugli, bytes, ms; ratio = ours / pngquant):"
awk '{m=$1; n[m]++; for (i=2;i<=9;i++) s[m,i]+=$i}
     END {for (m in n) printf "  %-8s PSNR %.2f vs %.2f | BA %.3f vs %.3f | bytes %.0f vs %.0f (x%.3f) | ms %.1f vs %.1f (x%.2f)\n",
          m, s[m,2]/n[m], s[m,3]/n[m], s[m,4]/n[m], s[m,5]/n[m], s[m,6]/n[m], s[m,7]/n[m],
          s[m,6]/s[m,7], s[m,8]/n[m], s[m,9]/n[m], s[m,8]/s[m,9]}' "$summary"
