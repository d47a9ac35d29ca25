#!/usr/bin/python3
"""Dithering by eye: our diffusion against pngquant, ImageMagick and Pillow.

    bench/dither_quality.py                 every table below, in one run
    bench/dither_quality.py --no-speed      without the 16 MP timing
    bench/dither_quality.py --pictures samples/astronaut_512.bmp --counts 64

For each photograph and N = 256, 64, 16, every contender's PNG is scored
against the original by
  butteraugli   the Debian package's score, averaged over the 128 x 128 tiles
                that fit from the top-left corner (whole-picture butteraugli is
                a maximum, which one bad patch decides);
  S-CIELAB      Zhang and Wandell (1996): both pictures to the opponent space,
                each channel blurred by the eye's filters at 40 samples per
                degree, back to CIELAB, mean Delta E 1976;
  PSNR          over RGB, unblurred (the --dither none goal);
  bytes         the PNG file's size as its tool wrote it, and (the diagram)
                also re-encoded by one encoder (Pillow, optimize=True), which
                tells the dither's share from the PNG writer's.
Lower is better for all but PSNR.  The contenders:
  ours          duviza reduce IN OUT.png --colors N  (the default dither)
  ours-plain    ... --dither fs-plain
  ours-none     ... --dither none
  pq            pngquant N            pq-nofs   pngquant --nofs N
  im            convert IN -colors N  pillow    Image.quantize(N) (its FS)
All PNGs are written at zlib level 9 by their own tool (ours: --png-level
9).  Then the same contenders on a diagram with text made here
(bench/make_diagram.py), file sizes only, and the speed goal: --colors 256
on a 16 MP photograph (astronaut scaled by ImageMagick to 4096 x 4096), the
tool's whole command (read, choose, map, write BMP) against Pillow's
quantize(256) call alone, median of three runs each, in this one run.

Needs: butteraugli, pngquant, imagemagick, python3-pil, python3-numpy,
python3-scipy (Debian; run with /usr/bin/python3), and the native build's
duviza.  Slow (minutes): it is not part of the tests.
"""
import argparse
import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image
from scipy import ndimage

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "build", "native", "bin", "duviza")
WORK = os.environ.get("DITHER_QUALITY_WORK", os.path.join(ROOT, "build", "dither-quality"))
PICTURES = ["samples/astronaut_512.bmp", "samples/chelsea_451x300.bmp",
            "samples/coffee_600x400.bmp", "samples/rocket_640x427.bmp"]
CONTENDERS = ["ours", "ours-plain", "ours-none", "pq", "pq-nofs", "im", "pillow"]
TILE = 128


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make(contender, source_png, source_bmp, n, out):
    """Writes `contender`'s N-colour PNG of the source to `out`."""
    if contender.startswith("ours"):
        extra = {"ours": [], "ours-plain": ["--dither", "fs-plain"],
                 "ours-none": ["--dither", "none"]}[contender]
        run([TOOL, "reduce", source_bmp, out, "--colors", str(n), "--png-level", "9"] + extra)
    elif contender in ("pq", "pq-nofs"):
        flags = ["--nofs"] if contender == "pq-nofs" else []
        run(["pngquant", "--force", "--output", out] + flags + [str(n), source_png])
    elif contender == "im":
        run(["convert", source_png, "-colors", str(n), "PNG8:" + out])
    elif contender == "pillow":
        Image.open(source_png).convert("RGB").quantize(n).save(out, optimize=False,
                                                              compress_level=9)
    else:
        raise ValueError(contender)


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)


# --- S-CIELAB --------------------------------------------------------------

# sRGB (D65) to XYZ, and XYZ to the opponent channels of Zhang and Wandell.
SRGB_TO_XYZ = np.array([[0.4124, 0.3576, 0.1805],
                        [0.2126, 0.7152, 0.0722],
                        [0.0193, 0.1192, 0.9505]])
XYZ_TO_OPP = np.array([[0.279, 0.720, -0.107],
                       [-0.449, 0.290, -0.077],
                       [0.086, -0.590, 0.501]])
OPP_TO_XYZ = np.linalg.inv(XYZ_TO_OPP)
WHITE = SRGB_TO_XYZ @ np.ones(3)
# Each opponent channel's filter: weights and spreads (degrees) of a sum of
# Gaussians exp(-(x^2 + y^2) / s^2), each normalised to unit sum.
FILTERS = [([1.00327, 0.114416, -0.117686], [0.0500, 0.2250, 7.0000]),
           ([0.616725, 0.383275], [0.0685, 0.8260]),
           ([0.567885, 0.432115], [0.0920, 0.6451])]
SAMPLES_PER_DEGREE = 40


def linear(srgb):
    c = srgb / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def blur(channel, weights, spreads):
    # Separable: exp(-(x^2+y^2)/s^2) = exp(-x^2/s^2) exp(-y^2/s^2).
    out = np.zeros_like(channel)
    for w, s in zip(weights, spreads):
        s_px = s * SAMPLES_PER_DEGREE
        half = int(min(np.ceil(3 * s_px), max(channel.shape)))
        x = np.arange(-half, half + 1, dtype=np.float64)
        k = np.exp(-(x / s_px) ** 2)
        k /= k.sum()
        b = ndimage.convolve1d(channel, k, axis=0, mode="reflect")
        out += w * ndimage.convolve1d(b, k, axis=1, mode="reflect")
    return out


def lab(xyz):
    t = xyz / WHITE
    f = np.where(t > (6 / 29) ** 3, np.cbrt(t), t / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]),
                     200 * (f[..., 1] - f[..., 2])], axis=-1)


def scielab_lab(picture):
    opp = linear(picture) @ SRGB_TO_XYZ.T @ XYZ_TO_OPP.T
    filtered = np.stack([blur(opp[..., i], *FILTERS[i]) for i in range(3)], axis=-1)
    return lab(filtered @ OPP_TO_XYZ.T)


def scielab(reference_lab, picture):
    return float(np.mean(np.sqrt(np.sum((scielab_lab(picture) - reference_lab) ** 2, axis=-1))))


def psnr(reference, picture):
    mse = float(np.mean((reference - picture) ** 2))
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


# --- butteraugli over tiles -----------------------------------------------

def tile_butteraugli(reference_png, picture_png, scratch):
    ref = Image.open(reference_png).convert("RGB")
    pic = Image.open(picture_png).convert("RGB")
    w, h = ref.size
    jobs = []
    for y in range(0, h - TILE + 1, TILE):
        for x in range(0, w - TILE + 1, TILE):
            box = (x, y, x + TILE, y + TILE)
            a = os.path.join(scratch, "ref_%d_%d.png" % (x, y))
            b = os.path.join(scratch, "pic_%d_%d.png" % (x, y))
            ref.crop(box).save(a)
            pic.crop(box).save(b)
            jobs.append((a, b))

    def score(pair):
        out = subprocess.run(["butteraugli", pair[0], pair[1]], check=True,
                             capture_output=True, text=True).stdout
        return float(out.split()[0])

    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        scores = list(pool.map(score, jobs))
    return sum(scores) / len(scores)


def quality(pictures, counts, contenders):
    """{(picture, n, contender): (butteraugli, scielab, psnr, bytes)}"""
    results = {}
    for picture in pictures:
        name = os.path.splitext(os.path.basename(picture))[0]
        source_bmp = os.path.join(ROOT, picture)
        source_png = os.path.join(WORK, name + ".png")
        Image.open(source_bmp).convert("RGB").save(source_png)
        reference = rgb(source_png)
        reference_lab = scielab_lab(reference)
        for n in counts:
            for contender in contenders:
                out = os.path.join(WORK, "%s_%d_%s.png" % (name, n, contender))
                make(contender, source_png, source_bmp, n, out)
                with tempfile.TemporaryDirectory(dir=WORK) as scratch:
                    ba = tile_butteraugli(source_png, out, scratch)
                picture_rgb = rgb(out)
                results[(name, n, contender)] = (ba, scielab(reference_lab, picture_rgb),
                                                 psnr(reference, picture_rgb),
                                                 os.path.getsize(out))
            print("  %s, %d colours done" % (name, n), file=sys.stderr)
    return results


def print_quality(results, pictures, counts, contenders):
    names = [os.path.splitext(os.path.basename(p))[0] for p in pictures]
    metrics = [("tile butteraugli", 0, "%.2f"), ("S-CIELAB mean dE76", 1, "%.3f"),
               ("PSNR dB", 2, "%.2f"), ("PNG bytes", 3, "%d")]
    for title, k, fmt in metrics:
        print("\n## %s, mean over pictures (per picture below)\n" % title)
        print("| N | " + " | ".join(contenders) + " |")
        print("|---" * (len(contenders) + 1) + "|")
        for n in counts:
            cells = []
            for c in contenders:
                v = statistics.mean(results[(nm, n, c)][k] for nm in names)
                cells.append(fmt % v if k != 3 else "%d" % round(v))
            print("| %d | " % n + " | ".join(cells) + " |")
        for nm in names:
            for n in counts:
                print("| %s %d | " % (nm, n) +
                      " | ".join(fmt % results[(nm, n, c)][k] for c in contenders) + " |")
    if "ours" in contenders and "pq" in contenders:
        print("\n## goals: ours / pngquant default (butteraugli, S-CIELAB); "
              "ours-none / pq-nofs (butteraugli; PSNR difference)\n")
        print("| N | BA mean ratio | worst picture BA ratio | S-CIELAB ratio | "
              "none BA ratio | none PSNR - nofs PSNR (dB) |")
        print("|---|---|---|---|---|---|")
        for n in counts:
            ba = statistics.mean(results[(nm, n, "ours")][0] for nm in names) / \
                statistics.mean(results[(nm, n, "pq")][0] for nm in names)
            worst = max(results[(nm, n, "ours")][0] / results[(nm, n, "pq")][0] for nm in names)
            sc = statistics.mean(results[(nm, n, "ours")][1] for nm in names) / \
                statistics.mean(results[(nm, n, "pq")][1] for nm in names)
            row = "| %d | %.3f | %.3f | %.3f |" % (n, ba, worst, sc)
            if "ours-none" in contenders and "pq-nofs" in contenders:
                nba = statistics.mean(results[(nm, n, "ours-none")][0] for nm in names) / \
                    statistics.mean(results[(nm, n, "pq-nofs")][0] for nm in names)
                dp = statistics.mean(results[(nm, n, "ours-none")][2] -
                                     results[(nm, n, "pq-nofs")][2] for nm in names)
                row += " %.3f | %+.2f |" % (nba, dp)
            print(row)


def file_sizes(counts, contenders):
    diagram_bmp = os.path.join(WORK, "diagram.bmp")
    diagram_png = os.path.join(WORK, "diagram.png")
    run([sys.executable, os.path.join(ROOT, "bench", "make_diagram.py"), diagram_bmp])
    Image.open(diagram_bmp).save(diagram_png)
    print("\n## a diagram with text (bench/make_diagram.py, %dx%d): PNG bytes\n"
          % Image.open(diagram_bmp).size)
    print("| N | " + " | ".join(contenders) + " | ours / pq |")
    print("|---" * (len(contenders) + 2) + "|")
    same_encoder = {}
    for n in counts:
        sizes = {}
        for c in contenders:
            out = os.path.join(WORK, "diagram_%d_%s.png" % (n, c))
            make(c, diagram_png, diagram_bmp, n, out)
            sizes[c] = os.path.getsize(out)
            again = os.path.join(WORK, "diagram_%d_%s_pillow.png" % (n, c))
            Image.open(out).save(again, optimize=True)
            same_encoder[(n, c)] = os.path.getsize(again)
        ratio = sizes["ours"] / sizes["pq"] if "ours" in sizes and "pq" in sizes else float("nan")
        print("| %d | " % n + " | ".join(str(sizes[c]) for c in contenders) + " | %.3f |" % ratio)
    print("\n## the same PNGs re-encoded by one encoder (Pillow, optimize=True): bytes\n")
    print("| N | " + " | ".join(contenders) + " | ours / pq |")
    print("|---" * (len(contenders) + 2) + "|")
    for n in counts:
        ratio = (same_encoder[(n, "ours")] / same_encoder[(n, "pq")]
                 if "ours" in contenders and "pq" in contenders else float("nan"))
        print("| %d | " % n + " | ".join(str(same_encoder[(n, c)]) for c in contenders) +
              " | %.3f |" % ratio)


def speed():
    big = os.path.join(WORK, "astronaut_4096.bmp")
    if not os.path.exists(big):
        run(["convert", os.path.join(ROOT, "samples/astronaut_512.bmp"), "-filter", "Lanczos",
             "-resize", "4096x4096!", "-type", "TrueColor", "BMP3:" + big])
    out = os.path.join(WORK, "astronaut_4096_256.bmp")
    kinds = [("default", []), ("fs-plain", ["--dither", "fs-plain"]),
             ("none", ["--dither", "none"])]
    ours = {k: [] for k, _ in kinds}
    pillow = []
    picture = Image.open(big).convert("RGB")
    picture.load()
    for _ in range(3):
        for kind, extra in kinds:
            if os.path.exists(out):
                os.remove(out)
            t = time.perf_counter()
            run([TOOL, "reduce", big, out, "--colors", "256"] + extra)
            ours[kind].append(time.perf_counter() - t)
        t = time.perf_counter()
        picture.quantize(256)
        pillow.append(time.perf_counter() - t)
    p = statistics.median(pillow)
    print("\n## speed: 16 MP (4096 x 4096), 256 colours, median of 3\n")
    print("duviza reduce --colors 256 is the whole command (read, choose, map, write BMP);")
    print("Pillow is its quantize(256) call alone: %.2f s.\n" % p)
    print("| duviza | seconds | / Pillow |")
    print("|---|---|---|")
    for kind, _ in kinds:
        o = statistics.median(ours[kind])
        print("| %s | %.2f | %.3f |" % (kind, o, o / p))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pictures", nargs="*", default=PICTURES)
    parser.add_argument("--counts", default="256,64,16")
    parser.add_argument("--contenders", default=",".join(CONTENDERS))
    parser.add_argument("--no-speed", action="store_true")
    parser.add_argument("--no-diagram", action="store_true")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    contenders = args.contenders.split(",")
    if not os.access(TOOL, os.X_OK):
        sys.exit("dither_quality.py: build the native preset first (%s)" % TOOL)
    os.makedirs(WORK, exist_ok=True)
    if args.pictures:
        results = quality(args.pictures, counts, contenders)
        print_quality(results, args.pictures, counts, contenders)
    if not args.no_diagram:
        file_sizes(counts, contenders)
    if not args.no_speed:
        speed()


if __name__ == "__main__":
    main()
