"""duviza.quantize against Pillow's quantize(256) on one picture.

    python_peers.py PICTURE DUVIZA_TOOL RUNS

Each call is timed on a picture already decoded in memory (an RGB Pillow
image), so the figures are the reductions alone: RUNS runs each after one
warm-up, alternating, the median of each.  Pillow's quantize(256) of an RGB
image is its median cut with Floyd-Steinberg diffusion; duviza.quantize's
default also diffuses, as the tool's default does; the library's other
dither values are timed beside it.  The package's result is then compared with
`duviza reduce PICTURE OUT.bmp --colors 256`: the same BMP bytes.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

import duviza


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def main(argv):
    picture_path, tool, runs = argv[1], argv[2], int(argv[3])
    image = Image.open(picture_path)
    image.load()
    image = image.convert("RGB")
    megapixels = image.width * image.height / 1e6

    calls = {
        "duviza.quantize(image, colors=256)": lambda: duviza.quantize(image, colors=256),
        "Image.quantize(256)": lambda: image.quantize(256),
    }
    # The other diffusions of the library, for the record.
    for dither in duviza.DITHERS[1:]:
        calls["duviza.quantize(..., dither=%r)" % dither] = lambda d=dither: duviza.quantize(image, colors=256,
                                                                                            dither=d)
    times = {name: [] for name in calls}
    for name, call in calls.items():
        call()  # warm-up
    for _ in range(runs):
        for name, call in calls.items():
            times[name].append(timed(call)[0])

    print("%d x %d (%.1f MP), %d runs each, median seconds:" % (image.width, image.height, megapixels, runs))
    medians = {name: statistics.median(t) for name, t in times.items()}
    for name, median in medians.items():
        print("  %-38s %7.3f   (min %.3f, max %.3f)" % (name, median, min(times[name]), max(times[name])))
    ratio = medians["Image.quantize(256)"] / medians["duviza.quantize(image, colors=256)"]
    print("  Pillow / duviza (the default, dither=%r): %.2fx" % (duviza.DITHERS[0], ratio))
    for name in calls:
        if "dither=" in name:
            print("  Pillow / %s: %.2fx" % (name, medians["Image.quantize(256)"] / medians[name]))

    # The same request through the tool.
    indices, palette = duviza.quantize_array(numpy.asarray(image), colors=256)
    with open(picture_path, "rb") as f:
        header = f.read(54)
    per_metre = (int.from_bytes(header[38:42], "little", signed=True),
                 int.from_bytes(header[42:46], "little", signed=True))
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "tool.bmp")
        tool_seconds, _ = timed(lambda: subprocess.run([tool, "reduce", picture_path, out, "--colors", "256",
                                                        "--quiet"], check=True))
        with open(out, "rb") as f:
            same = f.read() == duviza.bmp_bytes(indices, palette, pixels_per_metre=per_metre)
    print("  duviza reduce --colors 256 (whole command, one run): %.3f s" % tool_seconds)
    print("  the package's result equals the tool's BMP byte for byte: %s" % ("yes" if same else "NO"))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
