"""Pillow's quantiser, for bench/palette_peers.sh.

pillow_quantize.py IN OUT COLOURS none   Image.quantize(COLOURS) (median cut)
pillow_quantize.py IN OUT COLOURS fs     the same palette, then Floyd-Steinberg
                                         through quantize(palette=...)
"""
import sys

from PIL import Image

source, target, colours, dither = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
picture = Image.open(source).convert("RGB")
chosen = picture.quantize(colours)
if dither == "fs":
    chosen = picture.quantize(palette=chosen, dither=Image.Dither.FLOYDSTEINBERG)
chosen.save(target)
