"""Every bad argument is refused with a TypeError or ValueError that names
it, before the library is called; the library's own failures raise
DuvizaError with the library's status and text."""

import os

import numpy
import pytest
from PIL import Image

import duviza
from helpers import gradient, run_tool, write_bmp

GOOD = gradient(6, 8)

CASES = [
    # (name, call, exception, words of the message)
    ("a list, not an array", lambda: duviza.quantize_array(GOOD.tolist()), TypeError, "numpy array"),
    ("float pixels", lambda: duviza.quantize_array(GOOD.astype(numpy.float32)), TypeError, "uint8"),
    ("16-bit pixels", lambda: duviza.quantize_array(GOOD.astype(numpy.uint16)), TypeError, "uint8"),
    ("grey H x W", lambda: duviza.quantize_array(GOOD[:, :, 0]), ValueError, "H x W x 3"),
    ("five channels", lambda: duviza.quantize_array(numpy.zeros((2, 2, 5), numpy.uint8)), ValueError,
     "H x W x 3"),
    ("no rows", lambda: duviza.quantize_array(numpy.zeros((0, 4, 3), numpy.uint8)), ValueError, "no pixels"),
    ("no columns", lambda: duviza.quantize_array(numpy.zeros((4, 0, 3), numpy.uint8)), ValueError,
     "no pixels"),
    ("colors 0", lambda: duviza.quantize_array(GOOD, colors=0), ValueError, "1 to 256"),
    ("colors 257", lambda: duviza.quantize_array(GOOD, colors=257), ValueError, "1 to 256"),
    ("colors as text", lambda: duviza.quantize_array(GOOD, colors="16"), TypeError, "int"),
    ("colors as a bool", lambda: duviza.quantize_array(GOOD, colors=True), TypeError, "int"),
    ("an unknown dither", lambda: duviza.quantize_array(GOOD, dither="ordered"), ValueError, "dither"),
    ("an unknown method", lambda: duviza.quantize_array(GOOD, method="median-cut"), ValueError,
     "unknown method"),
    ("the palette-stack method", lambda: duviza.quantize_array(GOOD, method="caller-256"), ValueError,
     "unknown method"),
    ("a method with colors", lambda: duviza.quantize_array(GOOD, method="cube-diffuse", colors=16),
     ValueError, "own colours"),
    ("a method with dither", lambda: duviza.quantize_array(GOOD, method="cube-diffuse", dither="none"),
     ValueError, "own colours"),
    ("a method with colors, through Pillow",
     lambda: duviza.quantize(Image.fromarray(GOOD), method="standard-16", colors=16), ValueError, "own colours"),
    ("an unknown palette choice", lambda: duviza.quantize_array(GOOD, palette_choice="eye"), ValueError,
     "palette_choice"),
    ("a method with a palette choice",
     lambda: duviza.quantize_array(GOOD, method="cube-diffuse", palette_choice="mse"), ValueError, "palette_choice"),
    ("a palette given with a palette choice, through Pillow",
     lambda: duviza.quantize(Image.fromarray(GOOD), palette=[(0, 0, 0)], palette_choice="mse"), ValueError,
     "palette_choice"),
    ("an empty palette", lambda: duviza.remap_array(GOOD, []), ValueError, "1 to 256"),
    ("257 colours", lambda: duviza.remap_array(GOOD, [(1, 2, 3)] * 257), ValueError, "1 to 256"),
    ("a value past 255", lambda: duviza.remap_array(GOOD, [(0, 0, 300)]), ValueError, "0 ... 255"),
    ("a negative value", lambda: duviza.remap_array(GOOD, [(0, -1, 0)]), ValueError, "0 ... 255"),
    ("five values a colour", lambda: duviza.remap_array(GOOD, [(0, 0, 0, 0, 0)]), ValueError, "N x 3"),
    ("float colours", lambda: duviza.remap_array(GOOD, [(0.5, 0, 0)]), TypeError, "integers"),
    ("an RGB image as the palette", lambda: duviza.remap_array(GOOD, Image.new("RGB", (1, 1))), ValueError,
     "mode"),
    ("precision past 65535", lambda: duviza.remap_array(GOOD, [(0, 0, 0)], precision=70000), ValueError,
     "precision"),
    ("a picture that is neither image nor array", lambda: duviza.quantize(GOOD.tolist()), TypeError,
     "Pillow image or a numpy array"),
    ("a float image", lambda: duviza.quantize(Image.new("F", (2, 2))), ValueError, "'F'"),
    ("threads 0", lambda: duviza.quantize_array(GOOD, threads=0), ValueError, "1 to 64"),
    ("threads 65", lambda: duviza.remap_array(GOOD, [(0, 0, 0)], threads=65), ValueError, "1 to 64"),
    ("threads as text", lambda: duviza.quantize_array(GOOD, threads="4"), TypeError, "threads"),
    ("a progress that is no callable", lambda: duviza.quantize_array(GOOD, progress=5), TypeError,
     "callable"),
    ("a palette with alpha for a picture without",
     lambda: duviza.remap_array(GOOD, [(0, 0, 0, 0), (255, 255, 255, 255)]), ValueError, "has alpha"),
    ("a BMP of a palette with alpha",
     lambda: duviza.bmp_bytes(numpy.zeros((1, 1), numpy.uint8), [(0, 0, 0, 0)]), ValueError, "has alpha"),
] + ([] if duviza.ALPHA else [
    # A library without alpha refuses it with a word, never flattens it.
    ("four channels", lambda: duviza.quantize_array(numpy.zeros((2, 2, 4), numpy.uint8)), ValueError, "RGBA"),
    ("an RGBA image", lambda: duviza.quantize(Image.new("RGBA", (2, 2))), ValueError, "RGBA"),
    ("a P image with transparency", lambda: duviza.quantize(_transparent_p()), ValueError, "RGBA"),
])


def _transparent_p():
    image = Image.new("P", (2, 2))
    image.info["transparency"] = 0
    return image


@pytest.mark.parametrize("name,call,error,words", CASES, ids=[c[0] for c in CASES])
def test_a_bad_argument_is_refused_by_name(name, call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)
    # And the next good request is served as ever.
    indices, palette = duviza.quantize_array(GOOD, colors=4)
    assert indices.shape == GOOD.shape[:2] and len(palette) <= 4


LIBRARY_FAILURES = [
    # (name, picture shape, the tool's options, the package's call): more
    # rows than the engine maps, which no form of the request takes apart.
    ("higher than the engine takes", (65535, 1), ["--method", "standard-256"],
     lambda a: duviza.quantize_array(a, method="standard-256")),
] + [
    ("higher than the engine takes, --dither %s" % dither, (65535, 1), ["--palette", "palette", "--dither", dither],
     lambda a, dither=dither: duviza.remap_array(a, [(0, 0, 0), (255, 255, 255)], dither=dither))
    for dither in duviza.DITHERS
]


@pytest.mark.parametrize("name,shape,options,call", LIBRARY_FAILURES, ids=[c[0] for c in LIBRARY_FAILURES])
def test_a_library_status_is_raised_with_the_librarys_text(tool, tmp_path, name, shape, options, call):
    picture = numpy.full(shape + (3,), 90, numpy.uint8)
    source = str(tmp_path / "tall.bmp")
    write_bmp(source, picture)
    palette = str(tmp_path / "palette.gpl")
    with open(palette, "w") as f:
        f.write("GIMP Palette\n0 0 0 a\n255 255 255 b\n")
    options = [palette if o == "palette" else o for o in options]
    done = run_tool(tool, "reduce", source, str(tmp_path / "out.bmp"), "--quiet", *options)
    assert done.returncode != 0
    with pytest.raises(duviza.DuvizaError) as raised:
        call(picture)
    assert not isinstance(raised.value, duviza.Cancelled)
    # The package's words, the status in decimal; the library's own text,
    # which names its DLLs and dialogs, is kept beside it.
    assert str(raised.value) == "%s (library status %d)" % (
        "the picture is higher than the colour-mapping engine maps "
        "(cut it into bands, or use a palette chosen for the picture)", raised.value.status)
    assert raised.value.library_text == duviza.status_text(raised.value.status)
    assert raised.value.library_text not in str(raised.value)
    # The tool names the same status with the same text.
    assert "error %04X: %s" % (raised.value.status, raised.value.library_text) in done.stderr
