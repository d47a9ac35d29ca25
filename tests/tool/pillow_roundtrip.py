#!/usr/bin/python3
"""Indexed PNGs of duviza reduce read back by Pillow: every depth, with and
without tRNS, 1x1, one row, one column and a row 20000 wide, at the default
level and the smallest; the same bytes for any --threads.

    pillow_roundtrip.py DUVIZA

Each picture is drawn here with Pillow in at most as many colours as it is
reduced to, so the result must show every pixel exactly as drawn, alpha
included.  Prints one line per case and exits 1 if any failed.
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image


def picture(width, height, colours, alpha, seed):
    """An RGBA picture of `colours` colours (some translucent or clear when
    `alpha`), in runs and noise."""
    rng = random.Random(seed)
    table = []
    for i in range(colours):
        a = 255
        if alpha and i % 3 == 1:
            a = 0 if i % 2 else 40 + i % 200
        table.append((rng.randrange(256), rng.randrange(256), rng.randrange(256), a))
    # A clear entry's colour is not shown: make every clear entry one colour.
    table = [(0, 0, 0, 0) if c[3] == 0 else c for c in table]
    pixels = []
    for y in range(height):
        for x in range(width):
            k = rng.randrange(colours) if rng.random() < 0.3 else (x // 5 + y) % colours
            pixels.append(table[k])
    image = Image.new("RGBA", (width, height))
    image.putdata(pixels)
    return image


def run(duviza, args):
    done = subprocess.run([duviza] + args, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("duviza %s: exit %d: %s" % (" ".join(args), done.returncode, done.stderr))


def main():
    duviza = sys.argv[1]
    cases = [
        # name, width, height, colours, alpha, bit depth the PNG must have
        ("1x1", 1, 1, 1, False, 1),
        ("one row, 2 colours", 301, 1, 2, False, 1),
        ("one column, 4 colours", 1, 257, 4, False, 2),
        ("16 colours", 77, 41, 16, False, 4),
        ("16 colours with alpha", 77, 41, 16, True, 4),
        ("200 colours", 120, 90, 200, False, 8),
        ("256 colours with alpha", 160, 100, 256, True, 8),
        ("a row 20000 wide", 20000, 2, 64, False, 8),
        ("several pieces", 1400, 700, 100, True, 8),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, width, height, colours, alpha, depth in cases:
            source = picture(width, height, colours, alpha, width * 31 + height)
            src = os.path.join(folder, "in.png")
            source.save(src)
            want = source.tobytes()
            problems = []
            outputs = {}
            for level in ("9", "max"):
                if level == "max" and width * height > 300000:
                    continue  # zopfli on the large ones costs seconds
                for threads in ("1", "6"):
                    out = os.path.join(folder, "out-%s-%s.png" % (level, threads))
                    run(duviza, ["reduce", src, out, "--colors", str(max(colours, 2)), "--png-level", level,
                                 "--threads", threads, "-q", "-f"])
                    with open(out, "rb") as f:
                        outputs[(level, threads)] = f.read()
                    with Image.open(out) as result:
                        if result.mode != "P":
                            problems.append("level %s: mode %s, not a palette" % (level, result.mode))
                        got = result.convert("RGBA").tobytes()
                    bits = outputs[(level, threads)][24]  # IHDR's bit depth
                    if bits != depth:
                        problems.append("level %s: depth %d, not %d" % (level, bits, depth))
                    if got != want:
                        problems.append("level %s, %s threads: pixels differ" % (level, threads))
                if outputs[(level, "1")] != outputs[(level, "6")]:
                    problems.append("level %s: bytes differ between 1 and 6 threads" % level)
            print("%-26s %s" % (name, "ok" if not problems else "FAILED: " + "; ".join(problems)))
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
