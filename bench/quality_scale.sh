#!/usr/bin/env bash
# --quality against pngquant's: for each picture and quality range, the
# colour count and the exit status of `pngquant --quality R` and of
# `duviza reduce IN OUT --quality R`, measured side by side in this one run,
# with the ratio of the counts (ours / pngquant's).
#
#   bench/quality_scale.sh                 (RANGES="10-20 0-50 40-60 65-80 80-90 90-95")
#
# Pictures: photographs (the samples, and Grace Hopper's portrait from
# python3-matplotlib, held out of the calibration), screenshots and charts
# (PNG files of Debian's nodejs, valgrind and gnupg documentation), icons
# (the alpha samples, Debian's and SymPy's logos).  A file that is not on
# this machine is left out, and said.  pngquant runs at its defaults
# (speed 4, dithered), duviza at its own (dithered).
#
# Read the last lines: the median ratio and how many counts are within a
# factor 1.5 of pngquant's, over the photographs and over everything; and
# the ranges where one tool writes a picture and the other refuses it.
#
# Needs: pngquant and ImageMagick's convert (to make PNG files of the BMP
# samples).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ranges=${RANGES:-10-20 0-50 40-60 65-80 80-90 90-95}
bin=$root/build/native/bin
if [ ! -x "$bin/duviza" ]; then
  echo "building duviza (native preset)..." >&2
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target duviza > /dev/null)
fi
for tool in pngquant convert; do
  command -v $tool > /dev/null || { echo "quality_scale.sh: apt-get install ${tool/convert/imagemagick}" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"

# kind:name source
pictures=(
  "photo:astronaut $root/samples/astronaut_512.bmp"
  "photo:chelsea $root/samples/chelsea_451x300.bmp"
  "photo:coffee $root/samples/coffee_600x400.bmp"
  "photo:rocket $root/samples/rocket_640x427.bmp"
  "photo:rose $root/samples/rose.bmp"
  "photo:hopper /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"
  "graphic:wizard $root/samples/wizard.bmp"
  "graphic:boxplot /usr/share/doc/nodejs/contributing/doc_img/compare-boxplot.png"
  "graphic:scatter /usr/share/doc/nodejs/contributing/doc_img/scatter-plot.png"
  "graphic:dh-tree /usr/share/doc/valgrind/html/images/dh-tree.png"
  "graphic:gnupg /usr/share/info/gnupg-module-overview.png"
  "icon:ball $root/samples/alpha_ball_128.png"
  "icon:glass $root/samples/alpha_glass_200x120.png"
  "icon:star $root/samples/alpha_star_96.png"
  "icon:circles $root/samples/alpha_circles_160.png"
  "icon:debian /usr/share/pixmaps/debian-logo.png"
  "icon:sympy /usr/share/pixmaps/sympylogo_big.png"
)
names=()
for row in "${pictures[@]}"; do
  label=${row%% *} source=${row#* }
  if [ ! -f "$source" ]; then
    echo "left out: $label ($source is not on this machine)" >&2
    continue
  fi
  convert "$source" "$work/in/${label#*:}.png"
  names+=("$label")
done

# One line per picture and range: label range pq_exit pq_colours our_exit our_colours
measure() {
  local label=$1 range=$2 work=$3 bin=$4
  local name=${label#*:} in="$work/in/${label#*:}.png"
  local pq_out="$work/pq-$name-$range.png" our_out="$work/our-$name-$range.png"
  local pq_log pq_exit=0 pq_colours=- our_log our_exit=0 our_colours=-
  pq_log=$(pngquant --verbose --quality "$range" --force --output "$pq_out" "$in" 2>&1) || pq_exit=$?
  [ $pq_exit -eq 0 ] && pq_colours=$(sed -n 's/.*writing \([0-9]*\)-color.*/\1/p' <<< "$pq_log")
  our_log=$("$bin/duviza" reduce "$in" "$our_out" --quality "$range" --stats --quiet --force 2>&1) || our_exit=$?
  [ $our_exit -eq 0 ] && our_colours=$(sed -n 's/.* of \([0-9]*\) palette entries.*/\1/p' <<< "$our_log")
  echo "$label $range $pq_exit $pq_colours $our_exit $our_colours"
}
export -f measure
for label in "${names[@]}"; do
  for range in $ranges; do echo "$label $range"; done
done | xargs -P 6 -n 2 bash -c 'measure "$0" "$1" '"$work $bin" | sort > "$work/rows"

awk '
  { kind = substr($1, 1, index($1, ":") - 1) }
  BEGIN { printf "%-18s %-7s %14s %14s %7s\n", "picture", "range", "pngquant", "duviza", "ratio" }
  {
    pq = $3 == 0 ? $4 " colours" : "exit " $3
    ours = $5 == 0 ? $6 " colours" : "exit " $5
    ratio = "-"
    if ($3 == 0 && $5 == 0) {
      r = $6 / $4; ratio = sprintf("%.2f", r)
      all[++n] = r; if (kind == "photo") photo[++np] = r
      if (r <= 1.5 && r >= 1 / 1.5) { within++; if (kind == "photo") pwithin++ }
    } else if ($3 == 0) { lost = lost " " $1 "@" $2 } else if ($5 == 0) { extra = extra " " $1 "@" $2 }
    printf "%-18s %-7s %14s %14s %7s\n", $1, $2, pq, ours, ratio
  }
  function median(a, m,   i, j, t) {
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return m == 0 ? 0 : (m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2)
  }
  END {
    printf "\nphotographs: median colour ratio %.2f, %d of %d within a factor 1.5 of pngquant\n", median(photo, np), pwithin, np
    printf "everything:  median colour ratio %.2f, %d of %d within a factor 1.5 of pngquant\n", median(all, n), within, n
    printf "pngquant writes, duviza refuses:%s\n", lost == "" ? " none" : lost
    printf "duviza writes, pngquant refuses:%s\n", extra == "" ? " none" : extra
  }' "$work/rows"
