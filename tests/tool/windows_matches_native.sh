#!/usr/bin/env bash
# duviza.exe under Wine makes every request through ZaDIR32E.dll and takes
# its messages from the DLL's string table; it must write the same bytes
# and print the same text, with the same exit codes, as the native tool.
# Where the Windows build differs by design (no PNG), its refusal is checked.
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

cp "$sample" in.bmp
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
same "status 0043 and its text from the DLL" reduce ../wide.bmp out.bmp --method standard-256
same "truncated input" reduce ../truncated.bmp out.bmp --method cube-diffuse
cp in.bmp second.bmp
same "a batch with a bad file" reduce ../in.bmp ../truncated.bmp ../second.bmp -o . -m standard-16-4bit -j 1 --stats
same "a batch beside its inputs" reduce ../in.bmp ../second.bmp --suffix -c -m cube-diffuse --format bmp -q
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
refused "PNG output" 1 "PNG output is not supported by this build" reduce ../in.bmp out.png --method cube-diffuse

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
