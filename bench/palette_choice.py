#!/usr/bin/python3
"""Palettes chosen for the eye: duviza's two palette choices against pngquant.

    bench/palette_choice.py                    every table below, in one run
    bench/palette_choice.py --no-speed         without the 16 MP timing
    bench/palette_choice.py --counts 64 --pictures samples/rose.bmp

For each photograph and N = 256, 64, 16, each contender's PNG is scored
against the original as bench/dither_quality.py scores it (its functions
are used): tile butteraugli (mean over 128 x 128 tiles), S-CIELAB (mean
Delta E 1976 after the eye's filters), PSNR over RGB, and the PNG's bytes.
The contenders:
  ours           duviza reduce IN OUT.png --colors N   (the default: the palette
                 chosen for the eye, selective diffusion)
  ours-mse       ... --palette-choice mse              (the palette of earlier
                 versions, least squared error)
  ours-none      ... --dither none                     (the eye's palette)
  ours-none-mse  ... --dither none --palette-choice mse
  pq             pngquant N          pq-nofs   pngquant --nofs N
The goals are printed beside the ratios they are about, all measured in
this run: with dithering, ours / pq tile butteraugli (mean at most 0.85,
no photograph above 0.95) and S-CIELAB (at most 0.9); without it, ours-none
/ pq-nofs butteraugli (at most 0.9) and ours-none's PSNR no more than 0.3 dB
below ours-none-mse's; ours's bytes no more than ours-mse's.

Held-out photographs: besides samples/ (which earlier rounds tuned on),
photographs of the Debian package python3-skimage (skimage/data:
hubble_deep_field.jpg, ihc.png, motorcycle_left.png, retina.jpg scaled to
half by Pillow), read where the package installs them.

Pictures with alpha: samples/alpha_*.png and skimage's logo.png, plus icons
of the Adwaita icon theme (Debian package adwaita-icon-theme, 48 x 48 and
256 x 256 PNGs under /usr/share/icons/Adwaita).  For each the opaque pixels
that come back not opaque (the fault the eye's choice mends: pngquant
gives none), the PSNR of the composites over black and over white, and the
bytes, ours against ours-mse and pq.

Speed: the palette choice alone (ZeDadavaBufferOptimalPalette_CB through
ctypes on the native build's libzadir32e.so, 256 colours, one thread per
processor) on a 16 MP photograph (astronaut scaled by ImageMagick to 4096 x
4096), with and without RDB_PERCEPTUAL, median of five runs each, side by
side; the goal: at most 1.5 x.

Needs: butteraugli, pngquant, imagemagick, python3-pil, python3-numpy,
python3-scipy, python3-skimage, adwaita-icon-theme (Debian; run with
/usr/bin/python3) and the native build.  Slow (minutes): not part of the
tests.
"""
import argparse
import ctypes
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dither_quality as dq  # noqa: E402  (the shared scores)

ROOT = dq.ROOT
TOOL = dq.TOOL
LIBRARY = os.path.join(ROOT, "build", "native", "bin", "libzadir32e.so")
WORK = os.environ.get("PALETTE_CHOICE_WORK", os.path.join(ROOT, "build", "palette-choice"))
SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
PICTURES = ["samples/astronaut_512.bmp", "samples/chelsea_451x300.bmp",
            "samples/coffee_600x400.bmp", "samples/rocket_640x427.bmp",
            SKIMAGE + "/hubble_deep_field.jpg", SKIMAGE + "/ihc.png",
            SKIMAGE + "/motorcycle_left.png", SKIMAGE + "/retina.jpg"]
# Pictures scaled before use (too big for a benchmark of minutes).
HALVED = {"retina"}
ICONS = (sorted(glob.glob(os.path.join(ROOT, "samples", "alpha_*.png"))) + [SKIMAGE + "/logo.png"] +
         sorted(glob.glob("/usr/share/icons/Adwaita/48x48/*/[a-f]*.png"))[:12] +
         sorted(glob.glob("/usr/share/icons/Adwaita/256x256/*/[a-f]*.png"))[:6])
CONTENDERS = ["ours", "ours-mse", "ours-none", "ours-none-mse", "pq", "pq-nofs"]
EXTRA = {"ours": [], "ours-mse": ["--palette-choice", "mse"], "ours-none": ["--dither", "none"],
         "ours-none-mse": ["--dither", "none", "--palette-choice", "mse"]}


def make(contender, source_png, n, out):
    if contender in EXTRA:
        dq.run([TOOL, "reduce", source_png, out, "-f", "--colors", str(n), "--png-level", "9"] +
               EXTRA[contender])
    else:
        dq.make(contender, source_png, source_png, n, out)


def source_of(picture):
    """The picture as an RGB PNG in WORK (scaled where HALVED says)."""
    path = picture if os.path.isabs(picture) else os.path.join(ROOT, picture)
    name = os.path.splitext(os.path.basename(picture))[0]
    out = os.path.join(WORK, name + ".png")
    image = Image.open(path).convert("RGB")
    if name in HALVED:
        image = image.resize((image.width // 2, image.height // 2), Image.LANCZOS)
    image.save(out)
    return name, out


def quality(pictures, counts):
    results = {}
    for picture in pictures:
        if os.path.isabs(picture) and not os.path.exists(picture):
            print("  (%s missing: skipped)" % picture, file=sys.stderr)
            continue
        name, source_png = source_of(picture)
        reference = dq.rgb(source_png)
        reference_lab = dq.scielab_lab(reference)
        for n in counts:
            for contender in CONTENDERS:
                out = os.path.join(WORK, "%s_%d_%s.png" % (name, n, contender))
                make(contender, source_png, n, out)
                with tempfile.TemporaryDirectory(dir=WORK) as scratch:
                    ba = dq.tile_butteraugli(source_png, out, scratch)
                pic = dq.rgb(out)
                results[(name, n, contender)] = (ba, dq.scielab(reference_lab, pic),
                                                 dq.psnr(reference, pic), os.path.getsize(out))
            print("  %s, %d colours done" % (name, n), file=sys.stderr)
    return results


def print_quality(results, counts):
    names = sorted({k[0] for k in results}, key=lambda s: [k[0] for k in results].index(s))
    print("\n## tile butteraugli, S-CIELAB, PSNR, bytes per picture\n")
    print("| picture | N | " + " | ".join("%s ba / dE / dB / bytes" % c for c in CONTENDERS) + " |")
    print("|---|---|" + "---|" * len(CONTENDERS))
    for name in names:
        for n in counts:
            cells = ["%.3f / %.3f / %.2f / %d" % results[(name, n, c)] for c in CONTENDERS]
            print("| %s | %d | %s |" % (name, n, " | ".join(cells)))

    print("\n## ratios and goals (this run)\n")
    print("| N | ba ours/pq mean (goal <= 0.85) | worst photo (<= 0.95) | ba ours-mse/pq mean | "
          "dE ours/pq (<= 0.9) | ba ours-none/pq-nofs (<= 0.9) | dB ours-none - ours-none-mse "
          "(>= -0.3) | bytes ours/ours-mse (<= 1) | bytes ours-none/ours-none-mse (<= 1) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n in counts:
        def ratio(k, a, b):
            return [results[(p, n, a)][k] / results[(p, n, b)][k] for p in names]
        ba = ratio(0, "ours", "pq")
        worst = max(zip(ba, names))
        ba_mse = ratio(0, "ours-mse", "pq")
        de = ratio(1, "ours", "pq")
        ba_none = ratio(0, "ours-none", "pq-nofs")
        db = [results[(p, n, "ours-none")][2] - results[(p, n, "ours-none-mse")][2] for p in names]
        size = sum(results[(p, n, "ours")][3] for p in names) / sum(
            results[(p, n, "ours-mse")][3] for p in names)
        size_none = sum(results[(p, n, "ours-none")][3] for p in names) / sum(
            results[(p, n, "ours-none-mse")][3] for p in names)
        print("| %d | %.3f | %.3f (%s) | %.3f | %.3f | %.3f | %+.2f (worst %+.2f) | %.3f | %.3f |" % (
            n, statistics.mean(ba), worst[0], worst[1], statistics.mean(ba_mse), statistics.mean(de),
            statistics.mean(ba_none), statistics.mean(db), min(db), size, size_none))


# --- pictures with alpha ---------------------------------------------------

def rgba(path):
    return np.asarray(Image.open(path).convert("RGBA"), dtype=np.float64)


def composite_psnr(reference, picture):
    def over(p, backdrop):
        a = p[..., 3:4] / 255.0
        return p[..., :3] * a + backdrop * (1 - a)
    mse = np.mean([np.mean((over(reference, b) - over(picture, b)) ** 2) for b in (0.0, 255.0)])
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def alpha_pictures(counts):
    rows = []
    for icon in ICONS:
        name = os.path.splitext(os.path.basename(icon))[0]
        source = os.path.join(WORK, "icon_" + name + ".png")
        Image.open(icon).convert("RGBA").save(source)
        reference = rgba(source)
        opaque = reference[..., 3] == 255
        for n in counts:
            row = [name, n]
            for contender in ("ours", "ours-mse", "pq"):
                out = os.path.join(WORK, "icon_%s_%d_%s.png" % (name, n, contender))
                make(contender, source, n, out)
                pic = rgba(out)
                faults = int(np.sum(opaque & (pic[..., 3] != 255)))
                row.append((faults, composite_psnr(reference, pic), os.path.getsize(out)))
            rows.append(row)
    print("\n## pictures with alpha: opaque pixels not opaque / PSNR over black and white / bytes\n")
    print("| picture | N | ours | ours-mse | pq |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| %s | %d | %s |" % (row[0], row[1], " | ".join("%d / %.2f / %d" % c for c in row[2:])))
    for n in counts:
        mine = [r for r in rows if r[1] == n]
        print("\nN = %d: faults ours %d, ours-mse %d, pq %d; mean composite PSNR ours %.2f, ours-mse "
              "%.2f, pq %.2f dB; bytes ours/ours-mse %.3f, ours/pq %.3f" % (
                  n, sum(r[2][0] for r in mine), sum(r[3][0] for r in mine), sum(r[4][0] for r in mine),
                  statistics.mean(r[2][1] for r in mine), statistics.mean(r[3][1] for r in mine),
                  statistics.mean(r[4][1] for r in mine),
                  sum(r[2][2] for r in mine) / sum(r[3][2] for r in mine),
                  sum(r[2][2] for r in mine) / sum(r[4][2] for r in mine)))


# --- speed of the choice ---------------------------------------------------

class Buffer(ctypes.Structure):
    _fields_ = [("pixels", ctypes.c_void_p), ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("stride", ctypes.c_size_t), ("flags", ctypes.c_uint32)]


def speed():
    big = os.path.join(WORK, "astronaut_4096.png")
    if not os.path.exists(big):
        dq.run(["convert", os.path.join(ROOT, "samples/astronaut_512.bmp"), "-filter", "Lanczos",
                "-resize", "4096x4096!", "-type", "TrueColor", big])
    pixels = np.ascontiguousarray(np.asarray(Image.open(big).convert("RGB"), dtype=np.uint8))
    library = ctypes.CDLL(LIBRARY)
    choose = library.ZeDadavaBufferOptimalPalette_CB
    choose.restype = ctypes.c_uint16
    record = (ctypes.c_uint8 * (4 + 4 * 256))()
    h, w, _ = pixels.shape
    # RDB_RGB | RDB_TOP_DOWN | RDB_THREADS (one per processor), and RDB_PERCEPTUAL.
    flags = {"mse": 0x1 | 0x2 | 0x8, "perceptual": 0x1 | 0x2 | 0x8 | 0x20}
    times = {k: [] for k in flags}
    for _ in range(5):
        for kind, f in flags.items():
            buffer = Buffer(pixels.ctypes.data, w, h, w * 3, f)
            start = time.perf_counter()
            status = choose(ctypes.byref(buffer), 256, ctypes.byref(record), None)
            times[kind].append(time.perf_counter() - start)
            if status != 0:
                raise SystemExit("status %d" % status)
    mse, eye = statistics.median(times["mse"]), statistics.median(times["perceptual"])
    print("\n## speed: the choice of 256 colours for 16 MP, all cores, median of 5\n")
    print("| mse s | perceptual s | perceptual / mse (goal <= 1.5) |")
    print("|---|---|---|")
    print("| %.3f | %.3f | %.2f |" % (mse, eye, eye / mse))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pictures", nargs="+", default=PICTURES)
    parser.add_argument("--counts", nargs="+", type=int, default=[256, 64, 16])
    parser.add_argument("--no-speed", action="store_true")
    parser.add_argument("--no-alpha", action="store_true")
    args = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    print("# palettes chosen for the eye: duviza against pngquant (%s)" % subprocess.run(
        ["pngquant", "--version"], capture_output=True, text=True).stdout.strip())
    results = quality(args.pictures, args.counts)
    print_quality(results, args.counts)
    if not args.no_alpha:
        alpha_pictures(args.counts)
    if not args.no_speed:
        speed()


if __name__ == "__main__":
    main()
