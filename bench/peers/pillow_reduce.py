"""One Pillow reduction, for bench/peers.sh.

pillow_reduce.py quantize IN PALETTE.png OUT   Image.quantize(palette=..., dither=NONE)
pillow_reduce.py web IN - OUT                  convert('P', palette=WEB), Floyd-Steinberg

Prints the seconds spent after Python and Pillow have started (open, reduce,
save), so that the table can show Pillow's time without the interpreter's.
"""
import sys
import time

from PIL import Image

start = time.perf_counter()
mode, source, palette, target = sys.argv[1:5]
picture = Image.open(source).convert("RGB")
if mode == "quantize":
    result = picture.quantize(palette=Image.open(palette), dither=Image.Dither.NONE)
else:
    result = picture.convert("P", palette=Image.Palette.WEB)
result.save(target)
print(f"{time.perf_counter() - start:.4f}")
