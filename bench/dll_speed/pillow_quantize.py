"""Times Pillow's nearest-colour mapping to a fixed palette, for
bench/dll_speed.sh: quantize(palette=..., dither=NONE) on one picture.

    pillow_quantize.py PICTURE.bmp PALETTE.rgb RUNS

PALETTE is 256 colours as red, green, blue bytes.  Prints "pillow" and the
median time in milliseconds of RUNS runs after one warm-up (the picture is
read and converted before the clock starts)."""
import sys
import time

from PIL import Image


def main():
    picture, palette_path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    image = Image.open(picture).convert("RGB")
    image.load()
    with open(palette_path, "rb") as f:
        colours = f.read(768)
    palette = Image.new("P", (1, 1))
    palette.putpalette(colours)
    image.quantize(palette=palette, dither=Image.Dither.NONE)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        image.quantize(palette=palette, dither=Image.Dither.NONE)
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    n = len(times)
    median = times[n // 2] if n % 2 else (times[n // 2 - 1] + times[n // 2]) / 2
    print("pillow %.3f" % median)


if __name__ == "__main__":
    main()
