"""Pillow's vocabulary: each of Pillow's ways of saying a thing gives what
our own name for it gives, and what has no counterpart here is refused
with a message that names what to use."""

import numpy
import pytest
from PIL import Image

import duviza
from helpers import gradient

PICTURE = gradient(24, 31, seed=11)
PALETTE = [(0, 0, 0), (255, 255, 255), (200, 40, 40), (40, 200, 40), (40, 40, 200), (128, 128, 128)]
# Pillow's Floyd-Steinberg is the plain one.
PLAIN = "fs-plain" if "fs-plain" in duviza.DITHERS else "fs"


def same(a, b):
    numpy.testing.assert_array_equal(a[0], b[0])
    numpy.testing.assert_array_equal(a[1], b[1])


def test_the_dithers_compared_below_differ_on_the_picture():
    # Else the equivalences below would prove nothing.
    nearest = duviza.remap_array(PICTURE, PALETTE, dither="none")[0]
    plain = duviza.remap_array(PICTURE, PALETTE, dither=PLAIN)[0]
    assert not numpy.array_equal(nearest, plain)
    assert not numpy.array_equal(duviza.quantize_array(PICTURE, 6, dither="none")[0],
                                 duviza.quantize_array(PICTURE, 6, dither=PLAIN)[0])


DITHER_FORMS = [
    # (name, Pillow's form, our name for it)
    ("Image.Dither.NONE", Image.Dither.NONE, "none"),
    ("0", 0, "none"),
    ("False", False, "none"),
    ("numpy 0", numpy.int64(0), "none"),
    ("numpy False", numpy.bool_(False), "none"),
    ("Image.Dither.FLOYDSTEINBERG", Image.Dither.FLOYDSTEINBERG, PLAIN),
    ("3", 3, PLAIN),
    ("1", 1, PLAIN),
    ("True", True, PLAIN),
    ("numpy 1", numpy.uint8(1), PLAIN),
]


@pytest.mark.parametrize("name,form,ours", DITHER_FORMS, ids=[c[0] for c in DITHER_FORMS])
def test_pillows_dither_is_our_dither_of_the_same_meaning(name, form, ours):
    same(duviza.remap_array(PICTURE, PALETTE, dither=form), duviza.remap_array(PICTURE, PALETTE, dither=ours))
    same(duviza.quantize_array(PICTURE, 8, dither=form), duviza.quantize_array(PICTURE, 8, dither=ours))
    image = Image.fromarray(PICTURE)
    assert duviza.quantize(image, 8, dither=form).tobytes() == duviza.quantize(image, 8, dither=ours).tobytes()


REFUSED_DITHERS = [
    # (name, form, exception, words of the message)
    ("Image.Dither.ORDERED", Image.Dither.ORDERED, ValueError, "Image.Dither.FLOYDSTEINBERG"),
    ("Image.Dither.RASTERIZE", Image.Dither.RASTERIZE, ValueError, "Image.Dither.NONE"),
    ("2", 2, ValueError, "Image.Dither.FLOYDSTEINBERG"),
    ("-1", -1, ValueError, "0 or False"),
    ("a float", 1.0, TypeError, "Image.Dither"),
    ("an unknown name", "ordered", ValueError, "Image.Dither.NONE"),
]


@pytest.mark.parametrize("name,form,error,words", REFUSED_DITHERS, ids=[c[0] for c in REFUSED_DITHERS])
def test_a_dither_without_counterpart_is_refused_with_what_to_use(name, form, error, words):
    for call in (lambda: duviza.quantize_array(PICTURE, 8, dither=form),
                 lambda: duviza.remap_array(PICTURE, PALETTE, dither=form),
                 lambda: duviza.quantize(Image.fromarray(PICTURE), 8, dither=form)):
        with pytest.raises(error) as raised:
            call()
        assert words in str(raised.value)


CHOSEN_FORMS = [
    # (name, method): each a palette chosen for the picture
    ("Image.Quantize.MEDIANCUT", Image.Quantize.MEDIANCUT),
    ("0", 0),
    ("numpy 0", numpy.int8(0)),
]


@pytest.mark.parametrize("name,method", CHOSEN_FORMS, ids=[c[0] for c in CHOSEN_FORMS])
def test_pillows_median_cut_is_the_palette_chosen_for_the_picture(name, method):
    for colors in (5, 40):
        chosen = duviza.quantize_array(PICTURE, colors, method=method)
        same(chosen, duviza.quantize_array(PICTURE, colors))
        assert len(chosen[1]) <= colors, "%d colours" % colors
        image = duviza.quantize(Image.fromarray(PICTURE), colors, method)  # Pillow's position
        assert image.tobytes() == chosen[0].tobytes(), "%d colours" % colors


REFUSED_METHODS = [
    ("Image.Quantize.MAXCOVERAGE", Image.Quantize.MAXCOVERAGE, ValueError, "Image.Quantize.MAXCOVERAGE"),
    ("Image.Quantize.FASTOCTREE", Image.Quantize.FASTOCTREE, ValueError, "takes RGBA pictures too"),
    ("Image.Quantize.LIBIMAGEQUANT", Image.Quantize.LIBIMAGEQUANT, ValueError, "leave method out"),
    ("2", 2, ValueError, "duviza.METHODS"),
    ("a float", 0.0, TypeError, "Image.Quantize.MEDIANCUT"),
    ("a name of Pillow's", "mediancut", ValueError, "cube-diffuse"),
    ("a dither name where Pillow has the method", "none", ValueError, "dither='none'"),
]


@pytest.mark.parametrize("name,method,error,words", REFUSED_METHODS, ids=[c[0] for c in REFUSED_METHODS])
def test_a_method_without_counterpart_is_refused_with_what_to_use(name, method, error, words):
    with pytest.raises(error) as raised:
        duviza.quantize(Image.fromarray(PICTURE), 16, method)
    assert words in str(raised.value)


KMEANS = [
    # (name, kmeans, exception or None, words)
    ("0", 0, None, ""),
    ("3", 3, None, ""),
    ("numpy 2", numpy.int32(2), None, ""),
    ("negative", -1, ValueError, "0 or more"),
    ("a float", 1.5, TypeError, "int"),
    ("a bool", True, TypeError, "int"),
]


@pytest.mark.parametrize("name,kmeans,error,words", KMEANS, ids=[c[0] for c in KMEANS])
def test_kmeans_is_taken_and_the_palette_is_already_refined(name, kmeans, error, words):
    image = Image.fromarray(PICTURE)
    if error is None:
        reduced = duviza.quantize(image, 12, kmeans=kmeans)
        plain = duviza.quantize(image, 12)
        assert reduced.tobytes() == plain.tobytes() and reduced.getpalette() == plain.getpalette()
        return
    with pytest.raises(error) as raised:
        duviza.quantize(image, 12, kmeans=kmeans)
    assert words in str(raised.value)


def test_kmeans_is_refused_where_the_colours_are_fixed():
    image = Image.fromarray(PICTURE)
    with pytest.raises(ValueError, match="fixed palette"):
        duviza.quantize(image, method="cube-diffuse", kmeans=2)
    with pytest.raises(ValueError, match="as they are"):
        duviza.quantize(image, palette=palette_image(PALETTE), kmeans=2)
    # 0 is the default, and is taken there.
    duviza.quantize(image, method="cube-diffuse", kmeans=0)


def palette_image(colours):
    image = Image.new("P", (1, 1))
    image.putpalette([value for colour in colours for value in colour])
    return image


def test_a_palette_image_is_mapped_to_as_pillow_does():
    image = Image.fromarray(PICTURE)
    for dither, ours in ((None, "fs"), (Image.Dither.NONE, "none"), (Image.Dither.FLOYDSTEINBERG, PLAIN)):
        reduced = duviza.quantize(image, palette=palette_image(PALETTE), dither=dither)
        indices, colours = duviza.remap_array(PICTURE, PALETTE, dither=ours)
        assert reduced.mode == "P"
        numpy.testing.assert_array_equal(numpy.asarray(reduced), indices)
        assert reduced.getpalette()[: 3 * len(PALETTE)] == [v for c in PALETTE for v in c]


def test_a_palette_that_is_no_palette_image_or_with_colors_is_refused():
    image = Image.fromarray(PICTURE)
    with pytest.raises(ValueError, match="mode"):
        duviza.quantize(image, palette=Image.new("RGB", (1, 1)))
    with pytest.raises(ValueError, match="neither colors nor method"):
        duviza.quantize(image, 16, palette=palette_image(PALETTE))
    with pytest.raises(ValueError, match="neither colors nor method"):
        duviza.quantize(image, method="cube-diffuse", palette=palette_image(PALETTE))


NUMPY_INTEGERS = [
    # (name, call with a numpy integer, the same call with an int)
    ("colors", lambda: duviza.quantize_array(PICTURE, colors=numpy.int64(64)),
     lambda: duviza.quantize_array(PICTURE, colors=64)),
    ("colors uint8", lambda: duviza.quantize(Image.fromarray(PICTURE), numpy.uint8(7)).tobytes(),
     lambda: duviza.quantize(Image.fromarray(PICTURE), 7).tobytes()),
    ("threads", lambda: duviza.quantize_array(PICTURE, 9, threads=numpy.int16(2)),
     lambda: duviza.quantize_array(PICTURE, 9, threads=2)),
    ("precision", lambda: duviza.remap_array(PICTURE, PALETTE, precision=numpy.int32(128)),
     lambda: duviza.remap_array(PICTURE, PALETTE, precision=128)),
    ("palette values", lambda: duviza.remap_array(PICTURE, numpy.array(PALETTE, numpy.int64)),
     lambda: duviza.remap_array(PICTURE, PALETTE)),
    ("bmp bits", lambda: duviza.bmp_bytes(numpy.zeros((2, 2), numpy.uint8), PALETTE, bits=numpy.int64(8)),
     lambda: duviza.bmp_bytes(numpy.zeros((2, 2), numpy.uint8), PALETTE, bits=8)),
]


@pytest.mark.parametrize("name,with_numpy,with_int", NUMPY_INTEGERS, ids=[c[0] for c in NUMPY_INTEGERS])
def test_a_numpy_integer_is_taken_wherever_an_int_is(name, with_numpy, with_int):
    a, b = with_numpy(), with_int()
    if isinstance(a, tuple):
        same(a, b)
    else:
        assert a == b


def test_a_numpy_integer_out_of_range_is_refused_by_its_value():
    with pytest.raises(ValueError, match="1 to 256, not 300"):
        duviza.quantize_array(PICTURE, colors=numpy.int64(300))


def test_quantize_and_remap_take_numpy_arrays():
    same(duviza.quantize(PICTURE, 10), duviza.quantize_array(PICTURE, 10))
    same(duviza.quantize(PICTURE, method="cube-diffuse"), duviza.quantize_array(PICTURE, method="cube-diffuse"))
    same(duviza.quantize(PICTURE, palette=PALETTE, dither="none"), duviza.remap_array(PICTURE, PALETTE))
    same(duviza.remap(PICTURE, PALETTE, dither="fs"), duviza.remap_array(PICTURE, PALETTE, dither="fs"))
