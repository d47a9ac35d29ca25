#!/usr/bin/env bash
# Builds duviza and runs it on the sample pictures: every method of the
# library, and palettes of 256 and 16 colours chosen for the picture
# (--colors, diffused), on every sample, each result written to out/ as BMP
# and PNG, and
# out/contact-sheet.png, which shows each original beside its reductions,
# labelled, for a person to open and compare.
#
#   scripts/demo.sh
#
# Works on a fresh clone; run as root it installs the Debian packages the
# build needs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh native
cmake --preset native
cmake --build --preset native

tool=build/native/bin/duviza
mkdir -p out
# caller-256 needs a palette of the caller's; the 4x8x8 palette, mapped
# without dithering, makes a fair comparison with 488-diffuse.
"$tool" palette 488 -o out/palette-488.gpl --force
methods=$("$tool" --list-methods | awk '{print $2}')

written=0
for sample in samples/*.bmp; do
  name=$(basename "$sample" .bmp)
  echo "$name:"
  for method in $methods; do
    extra=()
    if [ "$method" = caller-256 ]; then extra=(--palette out/palette-488.gpl); fi
    stats=$("$tool" reduce "$sample" "out/$name-$method.bmp" --method "$method" "${extra[@]}" --stats --quiet --force)
    "$tool" reduce "$sample" "out/$name-$method.png" --method "$method" "${extra[@]}" --quiet --force
    printf '  %-18s %s\n' "$method" "$stats"
    written=$((written + 2))
  done
  for colours in 256 16; do
    stats=$("$tool" reduce "$sample" "out/$name-colors-$colours.bmp" --colors "$colours" --stats --quiet --force)
    "$tool" reduce "$sample" "out/$name-colors-$colours.png" --colors "$colours" --quiet --force
    printf '  %-18s %s\n' "--colors $colours" "$stats"
    written=$((written + 2))
  done
done

# A transparent icon: alpha kept, an indexed PNG with tRNS at 64 and 16
# colours (shown over a checkerboard on the contact sheet).
icon=samples/alpha_ball_128.png
echo "$(basename "$icon" .png) (transparent):"
for colours in 64 16; do
  stats=$("$tool" reduce "$icon" "out/alpha_ball_128-colors-$colours.png" --colors "$colours" --stats --quiet --force)
  printf '  %-18s %s\n' "--colors $colours" "$stats"
  written=$((written + 1))
done

echo "contact sheet:"
"$tool" sheet samples/*.bmp "$icon" -o out/contact-sheet.png --palette out/palette-488.gpl --force
echo
echo "Wrote $written reduced pictures to out/ (BMP and PNG) and out/contact-sheet.png."
echo "Open out/contact-sheet.png to compare every method, and --colors 256 and 16, with the original;"
echo "its last row is the transparent icon at 64 and 16 colours over a checkerboard."
