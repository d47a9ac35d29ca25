#!/usr/bin/env bash
# The Windows DLLs under Wine against the native build and against their
# baselines, all in this one run, as ratios of median times.
#
#   bench/dll_speed.sh [WINDOWS_BUILD_DIR...]   (RUNS=7, ROUNDS=3 by default)
#
# Windows build dirs default to build/win32 and build/win64, those of them
# that hold bin/ZaDIR32E.dll.  Each is run through its own emulator script
# (its toolchain's CMAKE_CROSSCOMPILING_EMULATOR, as its tests are run), so
# in its own Wine prefix with the Wine that script picks.  The driver (bench/dll_speed/
# speed_driver.cc) is compiled with that build's compiler and flags into its
# bin/ beside the DLLs; natively it is the dll_speed_native target.
#
# The picture: samples' astronaut photograph scaled to 4096 x 4096 (16 MP)
# by ImageMagick, and a palette of 256 colours that Pillow picks for it
# (median cut), both cached under build/dll-speed/.
#
# Printed, per Windows build:
#   methods 0, 1, 2 against the read-3-write-1 loop compiled into the same
#   Windows program over the same picture (goal: at most 1.5), also against
#   the loop writing into a freshly allocated block each run;
#   every engine-backed request against the same request in the native
#   build, whose large blocks are fresh pages each time as under Wine
#   (goal: at most 1.2); the native build with reused pages is shown too;
#   the free-palette request against Pillow's quantize(palette=...,
#   dither=NONE) on the same picture and palette (goal: at most 1).
#
# Needs: the native and Windows builds, imagemagick, python3-pil (Debian's
# /usr/bin/python3), wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}
cache=$root/build/dll-speed
mkdir -p "$cache"

builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then
  for b in "$root/build/win32" "$root/build/win64"; do
    [ -f "$b/bin/ZaDIR32E.dll" ] && builds+=("$b")
  done
fi
if [ ${#builds[@]} -eq 0 ]; then
  echo "dll_speed.sh: no Windows build with bin/ZaDIR32E.dll (cmake --preset win32 && cmake --build --preset win32)" >&2
  exit 1
fi

native=$root/build/native/bin/dll_speed_native
if [ ! -x "$native" ]; then
  echo "building dll_speed_native (native preset)..." >&2
  (cd "$root" && cmake --preset native > /dev/null && cmake --build --preset native --target dll_speed_native > /dev/null)
fi
python=/usr/bin/python3
"$python" -c 'import PIL' 2>/dev/null || { echo "dll_speed.sh: Pillow is missing: apt-get install python3-pil" >&2; exit 1; }
command -v convert > /dev/null || { echo "dll_speed.sh: ImageMagick is missing: apt-get install imagemagick" >&2; exit 1; }

picture=$cache/astronaut_4096.bmp
palette=$cache/palette256.rgb
if [ ! -f "$picture" ]; then
  convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4096x4096 -type TrueColor "BMP3:$picture"
fi
if [ ! -f "$palette" ]; then
  "$python" - "$picture" "$palette" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
colours = image.quantize(256).getpalette()[:768]
colours += [0] * (768 - len(colours))
open(sys.argv[2], "wb").write(bytes(colours))
PY
fi

cache_value() {  # cache_value BUILD_DIR NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

# samples[build,name] = the medians of each round, in milliseconds
declare -A samples results
read_results() {  # read_results KEY < lines "name ms"
  local name ms
  # Wine's console ends lines with CR LF.
  while read -r name ms; do samples[$1,$name]+="${ms%$'\r'} "; done
}

names=()
drivers=()
emulators=()
for b in "${builds[@]}"; do
  b=$(cd "$b" && pwd)
  name=$(basename "$b")
  # The toolchain file sets the compiler and the emulator, so they are read
  # from what CMake made of it: the compiler's record and the test commands.
  cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$b"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  emulator=$(sed -n 's/^add_test(\[=\[frame_test\]=\] "\([^"]*\)" .*/\1/p' "$b/tests/frame/CTestTestfile.cmake")
  type=$(cache_value "$b" CMAKE_BUILD_TYPE)
  flags="$(cache_value "$b" CMAKE_CXX_FLAGS) $(cache_value "$b" "CMAKE_CXX_FLAGS_${type^^}")"
  if [ -z "$cxx" ] || [ -z "$emulator" ]; then
    echo "dll_speed.sh: cannot tell the compiler or the Wine script of $b" >&2
    exit 1
  fi
  echo "$name: building the driver with $cxx $flags..." >&2
  # shellcheck disable=SC2086
  "$cxx" $flags -std=c++17 -Wall -Wextra -I"$root" -I"$b/generated/include" -static -static-libgcc -static-libstdc++ \
    -o "$b/bin/dll_speed.exe" "$root/bench/dll_speed/speed_driver.cc"
  names+=("$name")
  drivers+=("$b/bin/dll_speed.exe")
  emulators+=("$emulator")
done

# The machine may be shared: the programs take turns, round after round,
# so that a spell of load falls on all of them alike, and each figure is
# the median of the rounds' medians.
rounds=${ROUNDS:-3}
echo "picture $picture; $rounds rounds of $runs runs each" >&2
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round: native (fresh pages), native (reused pages), Pillow, ${names[*]}" >&2
  read_results native < <("$native" "$picture" "$palette" "$runs" fresh)
  read_results native_reused < <("$native" "$picture" "$palette" "$runs")
  read_results pillow < <("$python" "$root/bench/dll_speed/pillow_quantize.py" "$picture" "$palette" "$runs")
  for i in "${!names[@]}"; do
    read_results "${names[$i]}" < <("${emulators[$i]}" "${drivers[$i]}" "$picture" "$palette" "$runs")
  done
done
for key in "${!samples[@]}"; do
  results[$key]=$(tr ' ' '\n' <<< "${samples[$key]}" | grep . | sort -g |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
ms() { [ -n "${1:-}" ] && printf "%.1f" "$1" || printf "-"; }

printf "\nBuilt-in methods against the read-3-write-1 loop in the same program (goal <= 1.5)\n"
printf "%-8s %-8s %9s %9s %9s %8s %12s\n" build method "ms" "loop ms" "fresh ms" ratio "vs fresh"
for n in native "${names[@]}"; do
  for m in m0 m1 m2; do
    printf "%-8s %-8s %9s %9s %9s %8s %12s\n" "$n" "${m#m}" "$(ms "${results[$n,$m]:-}")" \
      "$(ms "${results[$n,loop]:-}")" "$(ms "${results[$n,loop_fresh]:-}")" \
      "$(ratio "${results[$n,$m]:-}" "${results[$n,loop]:-}")" \
      "$(ratio "${results[$n,$m]:-}" "${results[$n,loop_fresh]:-}")"
  done
done

printf "\nEngine-backed requests, DLL under Wine against the native build (goal <= 1.2)\n"
printf "%-8s %-8s %9s %11s %8s %13s %10s\n" build request "ms" "native ms" ratio "native reused" ratio
for n in "${names[@]}"; do
  for m in m16 m17 m18 m19 m32 m33 m255 free256; do
    printf "%-8s %-8s %9s %11s %8s %13s %10s\n" "$n" "${m#m}" "$(ms "${results[$n,$m]:-}")" \
      "$(ms "${results[native,$m]:-}")" "$(ratio "${results[$n,$m]:-}" "${results[native,$m]:-}")" \
      "$(ms "${results[native_reused,$m]:-}")" "$(ratio "${results[$n,$m]:-}" "${results[native_reused,$m]:-}")"
  done
done

printf "\nFree palette of 256 colours against Pillow's quantize(palette=..., dither=NONE) (goal <= 1)\n"
printf "%-8s %9s %11s %8s\n" build "ms" "Pillow ms" ratio
for n in native "${names[@]}"; do
  printf "%-8s %9s %11s %8s\n" "$n" "$(ms "${results[$n,free256]:-}")" "$(ms "${results[pillow,pillow]:-}")" \
    "$(ratio "${results[$n,free256]:-}" "${results[pillow,pillow]:-}")"
done
