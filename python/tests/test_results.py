"""What the package answers: the picture's own colours back when they fit,
the same result whatever the array's layout, and the tool's bytes for the
same picture and options."""

import importlib.metadata
import json
import os

import numpy
import pytest
from PIL import Image

import duviza
from helpers import gradient, pixels_per_metre, tool_reduce, write_bmp, write_gpl

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_the_installed_package_is_under_test():
    # The source folder python/duviza is only ever the package under test
    # through an editable install, which builds into it; else it would be
    # the sources unbuilt, or stale beside the installed package.
    if os.path.abspath(duviza.__file__).startswith(os.path.join(ROOT, "python") + os.sep):
        direct_url = importlib.metadata.distribution("duviza").read_text("direct_url.json") or ""
        assert json.loads(direct_url).get("dir_info", {}).get("editable") is True


def few_colours(height, width, colours, seed):
    rng = numpy.random.default_rng(seed)
    table = rng.integers(0, 256, size=(colours, 3), dtype=numpy.uint8)
    return table[rng.integers(0, colours, size=(height, width))]


ROUND_TRIPS = [
    # (name, picture, colors asked)
    ("one pixel", few_colours(1, 1, 1, 1), 1),
    ("two colours, 1 bit", few_colours(5, 7, 2, 2), 2),
    ("twelve colours, 4 bits", few_colours(9, 13, 12, 3), 16),
    ("forty colours, 8 bits", few_colours(16, 11, 40, 4), 256),
]


@pytest.mark.parametrize("name,picture,colors", ROUND_TRIPS, ids=[r[0] for r in ROUND_TRIPS])
@pytest.mark.parametrize("dither", ["fs", "none"])
def test_a_picture_of_few_colours_comes_back_exactly(name, picture, colors, dither):
    indices, palette = duviza.quantize_array(picture, colors=colors, dither=dither)
    assert indices.shape == picture.shape[:2] and indices.dtype == numpy.uint8
    distinct = numpy.unique(picture.reshape(-1, 3), axis=0)
    assert len(palette) == len(distinct)
    numpy.testing.assert_array_equal(palette[indices], picture)

    # The same through Pillow: a "P" image with that palette.
    image = duviza.quantize(Image.fromarray(picture, "RGB"), colors=colors, dither=dither)
    assert image.mode == "P"
    numpy.testing.assert_array_equal(numpy.asarray(image), indices)
    assert image.getpalette()[: 3 * len(palette)] == palette.reshape(-1).tolist()


def test_a_picture_with_more_colours_than_asked_gets_at_most_that_many():
    picture = gradient(40, 50)
    indices, palette = duviza.quantize_array(picture, colors=8)
    assert 1 <= len(palette) <= 8
    assert int(indices.max()) < len(palette)


LAYOUTS = [
    # (name, the array from a larger contiguous picture)
    ("a crop: rows further apart than the pixels need", lambda p: p[3:20, 5:30]),
    ("upside down: a negative row stride", lambda p: p[::-1]),
    ("every other column", lambda p: p[:, ::2]),
    ("column-major", lambda p: numpy.asfortranarray(p)),
    ("channels reversed twice", lambda p: p[:, :, ::-1][:, :, ::-1]),
    ("read-only", lambda p: p.copy().setflags(write=False) or p),
]


@pytest.mark.parametrize("name,view", LAYOUTS, ids=[l[0] for l in LAYOUTS])
def test_every_array_layout_gives_the_result_of_its_contiguous_copy(name, view):
    picture = view(gradient(24, 36, seed=5))
    expected = duviza.quantize_array(numpy.ascontiguousarray(picture), colors=32)
    got = duviza.quantize_array(picture, colors=32)
    numpy.testing.assert_array_equal(got[0], expected[0])
    numpy.testing.assert_array_equal(got[1], expected[1])
    if picture.flags.writeable:
        picture_before = picture.copy()
        duviza.quantize_array(picture, colors=32)
        numpy.testing.assert_array_equal(picture, picture_before)


def test_images_of_other_lossless_modes_are_made_rgb():
    picture = gradient(10, 12)
    grey = Image.fromarray(picture[:, :, 0], "L")
    got = duviza.quantize(grey, colors=16)
    want = duviza.quantize(grey.convert("RGB"), colors=16)
    numpy.testing.assert_array_equal(numpy.asarray(got), numpy.asarray(want))
    assert got.getpalette() == want.getpalette()


# The tool's options, and the package's call that should give the same
# result; "palette" stands for a palette file of PALETTE.
PALETTE = [(0, 0, 0), (255, 255, 255), (200, 30, 40), (20, 160, 60), (30, 60, 200), (240, 220, 90),
           (120, 120, 120)]
TOOL_CASES = [
    ("--colors 256", ["--colors", "256"], lambda a, p: duviza.quantize_array(a), True),
    ("--colors 64 --dither none", ["--colors", "64", "--dither", "none"],
     lambda a, p: duviza.quantize_array(a, colors=64, dither="none"), True),
    ("--colors 16 (4 bits)", ["--colors", "16"], lambda a, p: duviza.quantize_array(a, colors=16), True),
    ("--colors 2 (1 bit)", ["--colors", "2"], lambda a, p: duviza.quantize_array(a, colors=2), True),
    ("--palette", ["--palette", "palette"], lambda a, p: duviza.remap_array(a, p), True),
    ("--palette --dither fs", ["--palette", "palette", "--dither", "fs"],
     lambda a, p: duviza.remap_array(a, p, dither="fs"), True),
    ("--palette --precision 128", ["--palette", "palette", "--precision", "128"],
     lambda a, p: duviza.remap_array(a, p, precision=128), True),
] + ([
    # The palette of least squared error by name, where the eye's is the
    # default; the same bytes as the tool's.
    ("--colors 64 --palette-choice mse", ["--colors", "64", "--palette-choice", "mse"],
     lambda a, p: duviza.quantize_array(a, colors=64, palette_choice="mse"), True),
    ("--colors 16 --palette-choice perceptual --dither none",
     ["--colors", "16", "--palette-choice", "perceptual", "--dither", "none"],
     lambda a, p: duviza.quantize_array(a, colors=16, palette_choice="perceptual", dither="none"), True),
] if "perceptual" in duviza.PALETTE_CHOICES else []) + ([
    # Where the library has selective diffusion, the plain one by name.
    ("--colors 64 --dither fs-plain", ["--colors", "64", "--dither", "fs-plain"],
     lambda a, p: duviza.quantize_array(a, colors=64, dither="fs-plain"), True),
    ("--palette --dither fs-plain", ["--palette", "palette", "--dither", "fs-plain"],
     lambda a, p: duviza.remap_array(a, p, dither="fs-plain"), True),
] if "fs-plain" in duviza.DITHERS else []) + [
    ("--method cube-diffuse", ["--method", "cube-diffuse"],
     lambda a, p: duviza.quantize_array(a, method="cube-diffuse"), False),
    ("--method 488-diffuse", ["--method", "488-diffuse"],
     lambda a, p: duviza.quantize_array(a, method="488-diffuse"), False),
    ("--method standard-16-4bit", ["--method", "standard-16-4bit"],
     lambda a, p: duviza.quantize_array(a, method="standard-16-4bit"), False),
]


@pytest.mark.parametrize("sample", ["rose.bmp", "chelsea_451x300.bmp"])
@pytest.mark.parametrize("name,options,call,same_file", TOOL_CASES, ids=[c[0] for c in TOOL_CASES])
def test_the_tools_result_for_the_same_picture_and_options(tool, samples, tmp_path, sample, name, options,
                                                           call, same_file):
    source = os.path.join(samples, sample)
    palette_file = str(tmp_path / "palette.gpl")
    write_gpl(palette_file, PALETTE)
    options = [palette_file if o == "palette" else o for o in options]
    data, tool_indices, tool_palette = tool_reduce(tool, tmp_path, source, *options)

    with Image.open(source) as image:
        picture = numpy.asarray(image.convert("RGB"))
    indices, palette = call(picture, PALETTE)
    numpy.testing.assert_array_equal(indices, tool_indices)
    numpy.testing.assert_array_equal(palette, tool_palette[: len(palette)])
    if same_file:
        assert duviza.bmp_bytes(indices, palette, pixels_per_metre=pixels_per_metre(source)) == data

    # And through Pillow.
    with Image.open(source) as image:
        if name.startswith("--palette"):
            dither = options[options.index("--dither") + 1] if "--dither" in options else "none"
            reduced = duviza.remap(image, PALETTE, dither=dither, precision=128 if "128" in options else 256)
        else:
            reduced = None
    if reduced is not None:
        numpy.testing.assert_array_equal(numpy.asarray(reduced), tool_indices)


def test_a_pillow_palette_image_serves_as_the_palette(tmp_path):
    picture = gradient(20, 30)
    by_list = duviza.remap_array(picture, PALETTE)
    holder = Image.new("P", (1, 1))
    holder.putpalette([v for c in PALETTE for v in c])
    by_image = duviza.remap_array(picture, holder)
    numpy.testing.assert_array_equal(by_image[0], by_list[0])
    numpy.testing.assert_array_equal(by_image[1], numpy.array(PALETTE, dtype=numpy.uint8))


def test_the_methods_are_the_tools(tool):
    from helpers import run_tool

    listed = run_tool(tool, "--list-methods")
    assert listed.returncode == 0, listed.stderr
    names = [line.split()[1] for line in listed.stdout.splitlines() if line.strip()]
    # caller-256 reads a palette stack only the DIB entry points fill.
    assert list(duviza.METHODS) == [n for n in names if n != "caller-256"]


def test_the_dithers_are_the_tools(tool):
    import re

    from helpers import run_tool

    shown = run_tool(tool, "help", "reduce")
    assert shown.returncode == 0, shown.stderr
    values = re.search(r"--dither ([a-z|-]+)", shown.stdout)
    assert values, shown.stdout
    assert set(duviza.DITHERS) == set(values.group(1).split("|"))


def test_bmp_bytes_of_a_picture_written_bottom_up_and_padded(tmp_path):
    # A width whose rows need padding at every depth.
    picture = few_colours(3, 5, 2, 9)
    indices, palette = duviza.quantize_array(picture, colors=2)
    path = tmp_path / "two.bmp"
    path.write_bytes(duviza.bmp_bytes(indices, palette))
    with Image.open(path) as image:
        numpy.testing.assert_array_equal(numpy.asarray(image.convert("RGB")), picture)


THREADED = [
    # (name, call over a picture and a thread count)
    ("quantize, selective dither", lambda a, t: duviza.quantize_array(a, colors=64, threads=t)),
    ("quantize, plain dither", lambda a, t: duviza.quantize_array(a, colors=16, dither="fs-plain", threads=t)),
    ("quantize, nearest", lambda a, t: duviza.quantize_array(a, colors=256, dither="none", threads=t)),
    ("remap, nearest", lambda a, t: duviza.remap_array(a, [(0, 0, 0), (255, 128, 0), (20, 200, 255)],
                                                       threads=t)),
]


@pytest.mark.parametrize("name,call", THREADED, ids=[c[0] for c in THREADED])
def test_every_thread_count_gives_the_same_result(name, call):
    # Odd sizes and one row, so that the pieces split unevenly; the work is
    # cut by the picture, never by the number of threads.
    for picture in (gradient(131, 97, seed=5), gradient(1, 3001, seed=6)):
        one_indices, one_palette = call(picture, 1)
        for threads in (2, 3, 8, 64, None):
            indices, palette = call(picture, threads)
            assert numpy.array_equal(indices, one_indices), (name, threads)
            assert numpy.array_equal(palette, one_palette), (name, threads)
