#!/usr/bin/env bash
# duviza.exe under Wine makes every request through ZaDIR32E.dll and takes
# its messages from the DLL's string table; it must write the same bytes
# and print the same text, with the same exit codes, as the native tool.
# PNG, JPEG, GIF and TIFF go through the Windows Imaging Component there:
# lossless inputs must decode to the same pixels (so the same output bytes),
# a JPEG (another decoder's rounding) to a result of the same size, and the
# PNG and GIF it writes must hold the pixels the native tool writes.  Where
# the Windows build differs by design (no WebP), its refusal is checked.
#
# windows_matches_native.sh NATIVE_DUVIZA WINDOWS_DUVIZA_EXE SAMPLE.bmp
set -u
native=$1
windows=$2
sample=$3
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh
if [ ! -x "$native" ]; then
  echo "windows_matches_native.sh: the native tool is missing ($native);" \
       "build the native preset first: cmake --preset native && cmake --build --preset native" >&2
  exit 1
fi
windows=$(cd "$(dirname "$windows")" && pwd)/$(basename "$windows")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

passed=0
failed=0
fail() {
  echo "FAILED: $1" >&2
  failed=$((failed + 1))
}

# Runs one duviza command line in n/ natively and in w/ under Wine (inputs
# are in the folder above, named relatively so that messages match), then
# compares everything each left there: outputs, stdout, stderr, exit code.
same() {
  local name=$1
  shift
  rm -rf n w
  mkdir n w
  (cd n && "$native" "$@" > stdout 2> stderr; echo $? > code)
  (cd w && "$wine_run" "$windows" "$@" > stdout 2> stderr; echo $? > code)
  for f in w/stdout w/stderr w/code; do tr -d '\r' < "$f" > "$f.unix" && mv "$f.unix" "$f"; done
  if diff -r n w > diff.txt; then
    passed=$((passed + 1))
  else
    fail "$name: the Windows build differs from the native build"
    head -20 diff.txt >&2
  fi
}

# Runs a command under Wine alone and checks its exit code and message.
refused() {
  local name=$1 code=$2 message=$3
  shift 3
  rm -rf w
  mkdir w
  (cd w && "$wine_run" "$windows" "$@" > stdout 2> stderr; echo $? > code)
  if [ "$(tr -d '\r' < w/code)" = "$code" ] && grep -qF "$message" w/stderr && [ ! -e w/out.png ]; then
    passed=$((passed + 1))
  else
    fail "$name: expected exit $code and \"$message\", got exit $(cat w/code): $(cat w/stderr)"
  fi
}

# Runs a command under Wine alone: it must succeed and say `message`.
said() {
  local name=$1 message=$2
  shift 2
  rm -rf w
  mkdir w
  (cd w && "$wine_run" "$windows" "$@" > stdout 2> stderr; echo $? > code)
  if [ "$(tr -d '\r' < w/code)" = 0 ] && grep -qF "$message" w/stderr; then
    passed=$((passed + 1))
  else
    fail "$name: expected \"$message\", got exit $(cat w/code): $(cat w/stderr)"
  fi
}

# The pixels of two BMP files, without their resolution fields (a decoder
# may or may not carry them).
same_pixels() {
  cmp -s <(head -c 38 "$1") <(head -c 38 "$2") && cmp -s <(tail -c +47 "$1") <(tail -c +47 "$2")
}

# Runs a command under Wine that writes OUT (a PNG or GIF), reads OUT back
# natively with METHOD, the nearest-colour method the command used (so that
# its result maps onto itself), and holds it to the native run of the same
# command with a .bmp output.
written_alike() {
  local name=$1 out=$2 method=$3
  shift 3
  rm -rf n w
  mkdir n w
  (cd w && "$wine_run" "$windows" "$@" "$out" > stdout 2> stderr; echo $? > code)
  (cd n && "$native" "$@" out.bmp > stdout 2> stderr)
  if [ "$(tr -d '\r' < w/code)" = 0 ] && "$native" reduce "w/$out" w/back.bmp -m "$method" 2> w/back.err &&
     same_pixels n/out.bmp w/back.bmp; then
    passed=$((passed + 1))
  else
    fail "$name: exit $(tr -d '\r' < w/code), $(cat w/stderr w/back.err 2> /dev/null)"
  fi
}

# Runs a command natively and under Wine; both must succeed with outputs of
# the same size.
decoded_alike() {
  local name=$1
  shift
  rm -rf n w
  mkdir n w
  (cd n && "$native" "$@" > stdout 2> stderr; echo $? > code)
  (cd w && "$wine_run" "$windows" "$@" > stdout 2> stderr; echo $? > code)
  if [ "$(cat n/code)" = 0 ] && [ "$(tr -d '\r' < w/code)" = 0 ] &&
     [ "$(wc -c < n/out.bmp)" = "$(wc -c < w/out.bmp)" ]; then
    passed=$((passed + 1))
  else
    fail "$name: exit $(cat n/code) natively, $(tr -d '\r' < w/code) under Wine: $(cat w/stderr)"
  fi
}

# Runs a command that writes out.png natively and under Wine; both must
# succeed with the same RGBA pixels (alpha kept), decoded by ImageMagick.
rgba_alike() {
  local name=$1
  shift
  rm -rf n w
  mkdir n w
  (cd n && "$native" "$@" out.png > stdout 2> stderr; echo $? > code)
  (cd w && "$wine_run" "$windows" "$@" out.png > stdout 2> stderr; echo $? > code)
  if [ "$(cat n/code)" = 0 ] && [ "$(tr -d '\r' < w/code)" = 0 ] &&
     cmp -s <(convert n/out.png RGBA:-) <(convert w/out.png RGBA:-); then
    passed=$((passed + 1))
  else
    fail "$name: exit $(cat n/code) natively, $(tr -d '\r' < w/code) under Wine, or other pixels: $(cat w/stderr)"
  fi
}

cp "$sample" in.bmp
# A transparent icon (soft edges, a drop shadow) for the requests with alpha.
cp "$here/../../samples/alpha_ball_128.png" icon.png
# The sample in the formats the Imaging Component reads, without a
# resolution (WIC answers 96 dpi for a file that gives none).
convert in.bmp -strip -units Undefined -density 0 PNG24:in.png
convert in.bmp -strip -quality 90 in.jpg
convert in.bmp -strip -colors 200 in.gif
convert in.bmp -strip -units Undefined -density 0 -compress lzw in.tif
printf 'RIFF\x1a\x00\x00\x00WEBPVP8 \x0e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > in.webp
"$native" palette standard-256 -o p256.gpl
"$native" palette 488 -o p488.rec
"$native" palette standard-16 -o p16.pal
printf '#000000\n#ffffff\n' > p2.txt
# 16385 x 1 pixels: one pixel wider than the engine takes.
{
  printf 'BM\x42\xc0\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
  printf '\x28\x00\x00\x00\x01\x40\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00'
  printf '\x00\x00\x00\x00\x04\xc0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  head -c 49156 /dev/zero
} > wide.bmp
head -c 5000 in.bmp > truncated.bmp
# 20000 x 8 pixels, a gradient: wider than the engine's rows, which the
# buffer entry points map in pieces.
python3 - << 'PY'
import struct
w, h = 20000, 8
stride = (3 * w + 3) // 4 * 4
rows = b"".join(bytes(v for x in range(w) for v in ((x * 255) // w, (y * 31) % 256, (x * 7 + y) % 256))
                + b"\0" * (stride - 3 * w) for y in range(h))
open("wider.bmp", "wb").write(struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) +
                              struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
# The JPEG with an Exif block that says: turn it a quarter clockwise.
jpeg = open("in.jpg", "rb").read()
exif = b"Exif\0\0II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
open("turned.jpg", "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + jpeg[2:])
PY
# Stripped like the others: ImageMagick's date texts are kept natively and
# named in a note by the Windows build (tests/tool/metadata_test.cc).
convert -size 64x64 xc:'#2a5aa0' -strip flat.png
convert in.bmp -set comment "a cat" -define png:exclude-chunks=date,time,bKGD,pHYs,gAMA,cHRM,sRGB,iCCP PNG24:texted.png
convert -delay 10 in.bmp -delay 20 in.gif -loop 0 anim.gif

for method in $("$native" --list-methods | awk '{print $2}'); do
  if [ "$method" = caller-256 ]; then
    same "method $method" reduce ../in.bmp out.bmp --method "$method" --palette ../p488.rec --stats
  else
    same "method $method" reduce ../in.bmp out.bmp --method "$method" --stats
  fi
done
same "free palette, 2 colours" reduce ../in.bmp out.bmp --palette ../p2.txt --stats
same "free palette, 16 colours at 4 bits" reduce ../in.bmp out.bmp --palette ../p16.pal --bits 4
same "free palette, 256 colours" reduce ../in.bmp out.bmp --palette ../p256.gpl
same "free palette, 7-bit precision" reduce ../in.bmp out.bmp --palette ../p256.gpl --precision 100
for name in $("$native" palette --list); do
  same "palette $name" palette "$name" -o p.gpl
  same "palette $name as a record and a picture" palette "$name" -o p.rec
done
same "palette as a BMP" palette cube -o p.bmp
same "info" info ../in.bmp ../p16.pal
same "wider than the engine's rows, an engine method" reduce ../wide.bmp out.bmp --method standard-256
same "20000 pixels wide, --colors in pieces" reduce ../wider.bmp out.bmp --colors 64 --stats
same "20000 pixels wide, a free palette in pieces" reduce ../wider.bmp out.bmp --palette ../p256.gpl --stats
same "status 0043 and its text from the DLL" reduce ../wider.bmp out.bmp --method caller-256 --palette ../p488.rec
same "truncated input" reduce ../truncated.bmp out.bmp --method cube-diffuse
cp in.bmp second.bmp
same "a batch with a bad file" reduce ../in.bmp ../truncated.bmp ../second.bmp -o . -m standard-16-4bit -j 1 --stats
same "a batch beside its inputs" reduce ../in.bmp ../second.bmp --suffix -c -m cube-diffuse --format bmp -q -f
same "an existing output is not replaced" reduce ../in.bmp ../second.bmp --colors 16
same "in place needs --force" reduce ../in.bmp ../in.bmp -m cube-diffuse
same "a glob of three: each beside itself, as pngquant" reduce ../in.bmp ../second.bmp ../truncated.bmp -m cube-diffuse -f
same "-o FILE for one input" reduce ../in.bmp -o out.bmp --colours 16 --nofs --stats
same "-o DIR made for a batch" reduce ../in.bmp ../second.bmp -o made -m cube-diffuse -q
same "--skip-if-larger: nothing written, exit 98" reduce ../flat.png out.bmp --colors 2 --skip-if-larger
same "--quality out of reach: nothing written, exit 99" reduce ../in.bmp out.bmp --quality 99-100
same "--quality: the fewest colours that reach it" reduce ../in.bmp out.bmp --quality 0-40 --stats
decoded_alike "an EXIF orientation applied" reduce ../turned.jpg out.bmp --method standard-256
refused "an animated GIF: one frame at a time here" 1 "take the first with --frame 0" reduce ../anim.gif out.gif --colors 16
rm -f in-c.bmp second-c.bmp
same "--colors 256, diffused" reduce ../in.bmp out.bmp --colors 256 --stats
same "--colors 16 without diffusion" reduce ../in.bmp out.bmp --colors 16 --dither none --stats
same "--colors 64 at 8 bits" reduce ../in.bmp out.bmp --colors 64 --bits 8
same "--colors 2" reduce ../in.bmp out.bmp --colors 2 --stats
same "free palette, 16 colours diffused" reduce ../in.bmp out.bmp --palette ../p16.pal --dither fs --stats
same "free palette, 256 colours diffused at 7 bits" reduce ../in.bmp out.bmp --palette ../p256.gpl --dither fs --precision 100
same "palette chosen for a picture" palette --from ../in.bmp --colors 16 -o p.gpl
same "palette chosen for a picture, as a record" palette --from ../in.bmp --colors 256 -o p.rec
same "a batch by --colors" reduce ../in.bmp ../second.bmp -o . --colors 32 -j 1 --stats
same "--colors refused with --method" reduce ../in.bmp out.bmp --colors 16 --method cube-diffuse
same "palette too large for --bits" reduce ../in.bmp out.bmp --palette ../p256.gpl --bits 4
same "a PNG input" reduce ../in.png out.bmp --method cube-diffuse --stats
same "a GIF input" reduce ../in.gif out.bmp --method standard-256 --stats
same "a TIFF input" reduce ../in.tif out.bmp --method 488-diffuse --stats
decoded_alike "a JPEG input" reduce ../in.jpg out.bmp --method standard-256
written_alike "PNG output" out.png standard-256 reduce ../in.bmp --method standard-256
written_alike "PNG output at 4 bits" out.png standard-16-4bit reduce ../in.bmp --method standard-16-4bit
written_alike "GIF output" out.gif standard-256 reduce ../in.bmp --method standard-256
written_alike "PNG to PNG" out.png standard-256 reduce ../in.png --method standard-256
same "an RGBA PNG to 64 colours, as a BMP (flattened, said)" reduce ../icon.png out.bmp --colors 64 --stats
same "an RGBA PNG to 16 colours without diffusion, as a BMP" reduce ../icon.png out.bmp --colors 16 --dither none
same "an RGBA PNG by a method (flattened, said)" reduce ../icon.png out.bmp --method cube-diffuse --stats
same "an RGBA PNG on --background" reduce ../icon.png out.bmp --colors 32 --background black --stats
rgba_alike "an RGBA PNG to 64 colours, as a PNG with tRNS" reduce ../icon.png --colors 64 --stats
rgba_alike "an RGBA PNG to 8 colours without diffusion, as a PNG" reduce ../icon.png --colors 8 --dither none
said "a PNG's text: the Windows build names what it does not keep" \
  "texted.png: note: its tEXt not kept: this build reads the pixels only" reduce ../texted.png out.bmp --method cube-diffuse
said "a JPEG's EXIF: the Windows build names what it does not keep" \
  "turned.jpg: note: its EXIF not kept: this build reads the pixels only" reduce ../turned.jpg out.bmp --method cube-diffuse
refused "WebP input" 2 "WebP pictures are not supported by this build" reduce ../in.webp out.bmp --method cube-diffuse

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
