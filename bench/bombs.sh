#!/usr/bin/env bash
# What refusing a small hostile file costs duviza: for each file of under
# 1 KiB that declares a huge picture, and for /dev/zero as input and as a
# palette, the peak memory (maximum resident set) and the wall time of the
# whole `duviza reduce` run until it refuses.  Goal: at most 64 MiB and one
# second each, whatever the file declares.
#
#   bench/bombs.sh            (DUVIZA=path to use another build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
duviza=${DUVIZA:-$root/build/native/bin/duviza}
work=$root/build/bench-bombs
rm -rf "$work"
mkdir -p "$work"
python=/usr/bin/python3
"$python" - "$work" "$root/samples/rose.bmp" <<'PY'
import struct, sys, zlib, subprocess
out = sys.argv[1]
def w(name, data):
    assert len(data) < 1024, name
    open(f"{out}/{name}", "wb").write(data)
def bmp(width, height, compression, data):
    bits = 8 if compression == 1 else 4
    head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0, 2, 0)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    body = head + table + data
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 40 + 8) + body
w("rle8_16384x16384.bmp", bmp(16384, 16384, 1, b"\x00\x01"))
w("rle4_77824x2902.bmp", bmp(77824, 2902, 2, b"\x00\x00" * 30 + b"\x00\x01"))
w("rle8_deltas.bmp", bmp(16384, 16384, 1, b"\x00\x02\xff\xff" * 40 + b"\x00\x01"))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
def png(width, height, interlace):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(100))) + chunk(b"IEND", b"")
w("png_16384x16384.png", png(16384, 16384, 0))
w("png_interlaced_16384x16384.png", png(16384, 16384, 1))
# A 16 x 11 PNG whose text chunk declares 1.9 GB and holds a few bytes.
w("png_text_chunk_1900MB.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 11, 8, 2, 0, 0, 0))
  + struct.pack(">I", 1900000000) + b"tEXt" + b"Comment\x00a few bytes")
for name, args in (("jpeg_16384x16384.jpg", []), ("jpeg_progressive_16384x16384.jpg", ["-interlace", "JPEG"])):
    data = bytearray(subprocess.run(["convert", sys.argv[2], "-resize", "16x16!", *args, "-quality", "50", "JPEG:-"],
                                    capture_output=True, check=True).stdout)
    for i in range(2, len(data) - 9):
        if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC2):
            data[i + 5:i + 9] = b"\x40\x00\x40\x00"
            break
    w(name, bytes(data))
w("gif_16384x16384.gif", b"GIF89a\x00\x40\x00\x40\x80\x00\x00\x00\x00\x00\xff\xff\xff" +
  b"\x2c\x00\x00\x00\x00\x00\x40\x00\x40\x00\x02\x04\x84\x8f\xa9\x0b\x00\x3b")
entries = [(256, 4, 1, 16384), (257, 4, 1, 16384), (258, 3, 1, 8), (259, 3, 1, 5), (262, 3, 1, 2),
           (273, 4, 1, 8 + 2 + 12 * 9 + 4), (277, 3, 1, 3), (278, 4, 1, 16384), (279, 4, 1, 16)]
ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
w("tiff_16384x16384.tif", b"II*\x00\x08\x00\x00\x00" + ifd + bytes(range(0x80, 0x90)))
vp8l = b"\x2f" + struct.pack("<I", 16382 | (16382 << 14)) + bytes(40)
w("webp_16383x16383.webp", b"RIFF" + struct.pack("<I", 4 + 8 + len(vp8l)) + b"WEBPVP8L" + struct.pack("<I", len(vp8l)) + vp8l)
w("ppm_16384x16384.ppm", b"P6 16384 16384 255\n0123456789")
PY
printf '| input | bytes | outcome | peak RSS MiB | seconds |\n|---|---|---|---|---|\n'
run() {
  local name=$1 size=$2
  shift 2
  local log=$work/time.log
  set +e
  /usr/bin/time -f "%M %e" -o "$log" "$@" > /dev/null 2> "$work/err"
  local code=$?
  set -e
  read -r kb secs < <(tail -1 "$log")
  printf '| %s | %s | exit %s: %s | %s | %s |\n' "$name" "$size" "$code" \
    "$(sed "s#^duviza: $work/##" "$work/err" | head -c 80 | tr '\n' ' ' | sed 's/|/\\|/g')" "$(awk -v k="$kb" 'BEGIN {printf "%.1f", k / 1024}')" "$secs"
}
for f in "$work"/*.*; do
  [ -f "$f" ] || continue
  run "$(basename "$f")" "$(stat -c %s "$f")" "$duviza" reduce "$f" "$work/out.bmp" -m standard-256 -q -f
done
run "/dev/zero as input" - "$duviza" reduce /dev/zero "$work/out.bmp" -m standard-256 -q -f
run "/dev/zero as --palette" - "$duviza" reduce "$root/samples/rose.bmp" "$work/out.bmp" --palette /dev/zero -q -f
