#!/usr/bin/env bash
# Times duviza.quantize (the Python package) against Pillow's
# Image.quantize(256) on one 16-megapixel photograph, side by side in this
# one run, and checks that the package's result is the tool's, byte for
# byte.
#
#   bench/python_peers.sh          (RUNS=5 by default)
#
# It builds the native preset if needed, installs it into
# build/bench-python/prefix, installs the package from ./python into a
# virtual environment there (Debian's /usr/bin/python3, its numpy and
# Pillow, nothing downloaded) and runs bench/python_peers.py.  The picture
# is samples/astronaut_512.bmp scaled to 4096 x 4096 by ImageMagick (as
# bench/peers.sh makes it), cached there too.
#
# Needs: imagemagick, python3-venv, python3-pip, python3-setuptools,
# python3-numpy, python3-pil.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$root/build/bench-python
mkdir -p "$cache"
python=/usr/bin/python3
command -v convert >/dev/null || { echo "python_peers.sh: ImageMagick is missing: apt-get install imagemagick" >&2; exit 1; }

echo "building and installing the native preset..." >&2
(cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native -- -j6 >/dev/null)
rm -rf "$cache/prefix"
cmake --install "$root/build/native" --prefix "$cache/prefix" >/dev/null
rm -rf "$cache/venv"
"$python" -m venv --system-site-packages "$cache/venv"
(cd "$root" && DUVIZA_LIBRARY_DIR=$cache/prefix/lib "$cache/venv/bin/python" -m pip install --quiet --no-index \
  --no-build-isolation --no-cache-dir ./python)

picture=$cache/astronaut_4096.bmp
[ -f "$picture" ] ||
  convert "$root/samples/astronaut_512.bmp" -filter Lanczos -resize 4096x4096 -type TrueColor "BMP3:$picture"

cd "$cache"
"$cache/venv/bin/python" "$root/bench/python_peers.py" "$picture" "$cache/prefix/bin/duviza" "${RUNS:-5}"
