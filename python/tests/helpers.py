"""Small pictures and tool runs shared by the test files."""

import os
import subprocess

import numpy
from PIL import Image


def gradient(height, width, seed=0):
    """An RGB picture of many colours: smooth ramps with a little noise."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    picture = numpy.stack([x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1),
                           (x + y) * 127 // max(width + height - 2, 1)], axis=2)
    picture = picture + rng.integers(-12, 13, size=picture.shape)
    return numpy.clip(picture, 0, 255).astype(numpy.uint8)


def run_tool(tool, *arguments):
    return subprocess.run([tool, *arguments], capture_output=True, text=True, timeout=120)


def tool_reduce(tool, tmp_path, source, *options):
    """Runs `duviza reduce SOURCE OUT.bmp OPTIONS`; answers the output's
    bytes, its index array and its palette (as the tool's BMP holds them)."""
    out = os.path.join(str(tmp_path), "tool-out.bmp")
    done = run_tool(tool, "reduce", source, out, "--quiet", *options)
    assert done.returncode == 0, done.stderr
    with open(out, "rb") as f:
        data = f.read()
    with Image.open(out) as image:
        assert image.mode == "P"
        indices = numpy.asarray(image)
        palette = numpy.array(image.getpalette(), dtype=numpy.uint8).reshape(-1, 3)
    return data, indices, palette


def write_bmp(path, picture):
    Image.fromarray(picture, "RGB").save(path)


def write_gpl(path, colours):
    with open(path, "w") as f:
        f.write("GIMP Palette\nName: test\n#\n")
        for red, green, blue in colours:
            f.write("%3d %3d %3d\tc\n" % (red, green, blue))


def pixels_per_metre(path):
    """A BMP's resolution, which the tool carries into its output."""
    with open(path, "rb") as f:
        header = f.read(54)
    return (int.from_bytes(header[38:42], "little", signed=True),
            int.from_bytes(header[42:46], "little", signed=True))


def canonical(indices, palette):
    """`indices` and `palette` (N x 3 or N x 4) with only the entries the
    pixels use, in the order they are first used, the indices renumbered to
    match.  The tool's PNG writer keeps only the entries in use, in an order
    of its own; two results hold the same colour for every pixel and the
    same colours exactly when their canonical forms are equal."""
    flat = numpy.asarray(indices).ravel()
    _, first = numpy.unique(flat, return_index=True)
    order = flat[numpy.sort(first)]
    renumber = numpy.zeros(256, numpy.int64)
    renumber[order] = numpy.arange(len(order))
    return renumber[numpy.asarray(indices)], numpy.asarray(palette)[order]
