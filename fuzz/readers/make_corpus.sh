#!/usr/bin/env bash
# Makes the starting corpora of the reader fuzz targets: small pictures of
# every kind each reader handles, cut from samples/rose.bmp by ImageMagick,
# and palette files of every format.  The files are committed; run this
# again only to change them.
#
#   fuzz/readers/make_corpus.sh
set -euo pipefail
cd "$(dirname "$0")"
root=../..
src=$root/samples/rose.bmp
out=corpus
rm -rf "$out"
mkdir -p "$out"/{fuzz_read_bmp,fuzz_read_png,fuzz_read_jpeg,fuzz_read_gif,fuzz_read_tiff,fuzz_read_webp,fuzz_read_palette}
small() { convert "$src" -resize 16x11\! "$@"; }

small -type TrueColor BMP3:$out/fuzz_read_bmp/rgb24.bmp
small -colors 200 -type Palette BMP3:$out/fuzz_read_bmp/pal8.bmp
small -colors 12 -type Palette -compress RLE BMP3:$out/fuzz_read_bmp/rle8.bmp
small -colors 2 -type Palette BMP3:$out/fuzz_read_bmp/pal1.bmp
small -colors 12 -type Palette BMP3:$out/fuzz_read_bmp/pal4.bmp
small -define bmp:format=bmp4 -alpha set BMP:$out/fuzz_read_bmp/v5_alpha.bmp
small -depth 5 -define bmp:subtype=RGB555 BMP:$out/fuzz_read_bmp/rgb555.bmp
small -define bmp:subtype=ARGB32 BMP:$out/fuzz_read_bmp/argb32.bmp
small -type TrueColor BMP2:$out/fuzz_read_bmp/core.bmp

small PNG24:$out/fuzz_read_png/rgb.png
small -interlace PNG PNG24:$out/fuzz_read_png/interlaced.png
small -colors 16 PNG8:$out/fuzz_read_png/palette.png
small -colorspace Gray PNG:$out/fuzz_read_png/grey.png
small -alpha set -channel A -evaluate set 50% PNG32:$out/fuzz_read_png/rgba.png
small -depth 16 PNG48:$out/fuzz_read_png/rgb16.png

small -quality 80 JPEG:$out/fuzz_read_jpeg/baseline.jpg
small -quality 80 -interlace JPEG JPEG:$out/fuzz_read_jpeg/progressive.jpg
small -colorspace Gray JPEG:$out/fuzz_read_jpeg/grey.jpg
small -colorspace CMYK JPEG:$out/fuzz_read_jpeg/cmyk.jpg
small -sampling-factor 2x2 JPEG:$out/fuzz_read_jpeg/420.jpg
# Metadata: profiles from Debian's icc-profiles-free and libgs-common.
icc=/usr/share/color/icc
small -profile $icc/compatibleWithAdobeRGB1998.icc -set comment "a rose" -quality 80 JPEG:$out/fuzz_read_jpeg/profile_comment.jpg
small -colorspace CMYK -profile $icc/ghostscript/ps_cmyk.icc JPEG:$out/fuzz_read_jpeg/cmyk_profile.jpg
small -profile $icc/compatibleWithAdobeRGB1998.icc -set comment "a rose" PNG24:$out/fuzz_read_png/profile_text.png
small -profile $icc/compatibleWithAdobeRGB1998.icc -compress LZW TIFF:$out/fuzz_read_tiff/profile.tif
small -profile $icc/compatibleWithAdobeRGB1998.icc WEBP:$out/fuzz_read_webp/profile.webp

small GIF:$out/fuzz_read_gif/plain.gif
small -set comment "a rose" GIF:$out/fuzz_read_gif/comment.gif
small -interlace GIF GIF:$out/fuzz_read_gif/interlaced.gif
convert -delay 10 "$src" -resize 16x11\! \( +clone -negate \) GIF:$out/fuzz_read_gif/two_frames.gif
small -colors 4 -transparent-color white -transparent white GIF:$out/fuzz_read_gif/transparent.gif

small -compress None TIFF:$out/fuzz_read_tiff/rgb.tif
small -compress LZW TIFF:$out/fuzz_read_tiff/lzw.tif
small -compress Zip -define tiff:tile-geometry=16x16 TIFF:$out/fuzz_read_tiff/tiled.tif
small -colors 16 -type Palette -compress LZW TIFF:$out/fuzz_read_tiff/palette.tif
small -colorspace Gray -depth 16 TIFF:$out/fuzz_read_tiff/grey16.tif
small -compress JPEG TIFF:$out/fuzz_read_tiff/jpeg.tif
small -monochrome -compress Group4 TIFF:$out/fuzz_read_tiff/g4.tif

small -quality 70 WEBP:$out/fuzz_read_webp/lossy.webp
small -define webp:lossless=true WEBP:$out/fuzz_read_webp/lossless.webp
small -alpha set -channel A -evaluate set 50% -define webp:lossless=true WEBP:$out/fuzz_read_webp/alpha.webp

# Palette inputs: the first byte picks the parser (see fuzz_read_palette.cc):
# 0 GIMP, 1 JASC, 2 hex list, 3 record, 4 raw RGB, 5 picture; 9 a record
# read as a .bin file.
p=$out/fuzz_read_palette
prefix() { printf "\\x$(printf %02x "$1")"; cat; }
printf 'GIMP Palette\nName: t\n#\n255 0 0 red\n  0 128 255\n' | prefix 0 > $p/gimp
printf 'JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 128 255\r\n' | prefix 1 > $p/jasc
printf '; list\n#ff0000\n0x0080ff\nFF102030 argb\n# comment\n' | prefix 2 > $p/hex
printf '\x02\x00\x00\x00\x00\x00\xff\x00\xff\x80\x00\x00' | prefix 3 > $p/record
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 37) % 256 for i in range(768)))" | prefix 4 > $p/raw
small -colors 8 PNG8:- | prefix 5 > $p/picture
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 11) % 256 for i in range(768)))" | prefix 9 > $p/bin_raw
ls -R "$out" | wc -l
