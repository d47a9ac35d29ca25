#!/usr/bin/python3
"""The banded selective diffusion (RDB_BANDS) against the one-pass one, by
eye: does cutting the rows into bands that threads can share cost quality?

    bench/bands_quality.py              the benchmark photographs, 256 and 64 colours
    bench/bands_quality.py --counts 16

For each photograph of bench/dither_quality.py, as it is and scaled by
ImageMagick to three times its size (so that it has several bands: a band
is about 2^18 pixels), the palette chosen for it and the selective
diffusion to that palette in one pass and in bands (bench/threads/
dither_pair.cc), both scored against the original by dither_quality.py's
tile butteraugli (the mean over 128 x 128 tiles; lower is better).  Prints
the two scores and their ratio side by side; the goal is banded / one pass
at most 1.01.

Needs: butteraugli, imagemagick, python3-pil, python3-numpy, python3-scipy,
and the native build's dither_pair.
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dither_quality  # noqa: E402  (its tile butteraugli)

ROOT = dither_quality.ROOT
DRIVER = os.path.join(ROOT, "build", "native", "bin", "dither_pair")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts", type=int, nargs="+", default=[256, 64])
    parser.add_argument("--pictures", nargs="+", default=dither_quality.PICTURES)
    args = parser.parse_args()
    if not os.access(DRIVER, os.X_OK):
        sys.exit("bands_quality.py: build the native preset first (%s is missing)" % DRIVER)
    print("load average before: %s" % open("/proc/loadavg").read().split()[:3])
    print("%-34s %6s %10s %10s %8s" % ("picture", "colours", "one pass", "bands", "ratio"))
    ratios = []
    with tempfile.TemporaryDirectory() as scratch:
        for picture in args.pictures:
            for scale in (1, 3):
                name = "%s x%d" % (os.path.basename(picture), scale)
                bmp = os.path.join(scratch, "in.bmp")
                png = os.path.join(scratch, "in.png")
                resize = [] if scale == 1 else ["-filter", "Lanczos", "-resize", "%d%%" % (100 * scale)]
                subprocess.run(["convert", os.path.join(ROOT, picture)] + resize +
                               ["-type", "TrueColor", "BMP3:" + bmp], check=True)
                subprocess.run(["convert", bmp, "PNG24:" + png], check=True)
                for n in args.counts:
                    whole, banded = (os.path.join(scratch, s) for s in ("whole.ppm", "banded.ppm"))
                    subprocess.run([DRIVER, bmp, str(n), whole, banded], check=True)
                    scores = []
                    for ppm in (whole, banded):
                        out = ppm[:-4] + ".png"
                        subprocess.run(["convert", ppm, "PNG24:" + out], check=True)
                        tiles = os.path.join(scratch, "tiles")
                        os.makedirs(tiles, exist_ok=True)
                        scores.append(dither_quality.tile_butteraugli(png, out, tiles))
                    ratio = scores[1] / scores[0]
                    ratios.append(ratio)
                    print("%-34s %6d %10.3f %10.3f %8.4f" % (name, n, scores[0], scores[1], ratio))
    print("worst banded / one pass: %.4f (goal <= 1.01); mean %.4f"
          % (max(ratios), sum(ratios) / len(ratios)))


if __name__ == "__main__":
    main()
