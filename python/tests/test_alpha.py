"""Pictures with alpha, where the library takes them: an opaque picture
reduced exactly as its RGB colours are, a few colours with alpha back
exactly, the tool's result for an RGBA PNG, and methods refusing alpha."""

import os

import numpy
import pytest
from PIL import Image

import duviza
from helpers import canonical, gradient, run_tool

pytestmark = pytest.mark.skipif(not duviza.ALPHA, reason="this library takes no alpha (RDB_ALPHA); "
                                "test_errors.py checks that RGBA is refused")


def with_alpha(picture, alpha):
    return numpy.ascontiguousarray(numpy.concatenate([picture, alpha[:, :, None]], axis=2))


OPAQUE = [
    ("a chosen palette", lambda a: duviza.quantize_array(a, colors=32)),
    ("a chosen palette, nearest", lambda a: duviza.quantize_array(a, colors=32, dither="none")),
    ("the caller's palette", lambda a: duviza.remap_array(a, [(0, 0, 0), (250, 20, 20), (20, 250, 20)])),
    ("the caller's palette, diffused",
     lambda a: duviza.remap_array(a, [(0, 0, 0), (250, 20, 20), (20, 250, 20)], dither="fs")),
    ("a method", lambda a: duviza.quantize_array(a, method="cube-diffuse")),
]


@pytest.mark.parametrize("name,call", OPAQUE, ids=[c[0] for c in OPAQUE])
def test_an_opaque_picture_with_alpha_is_reduced_as_its_rgb(name, call):
    rgb = gradient(30, 40, seed=21)
    rgba = with_alpha(rgb, numpy.full(rgb.shape[:2], 255, numpy.uint8))
    want_indices, want_palette = call(rgb)
    indices, palette = call(rgba)
    numpy.testing.assert_array_equal(indices, want_indices)
    assert palette.shape == (len(want_palette), 4)
    numpy.testing.assert_array_equal(palette[:, :3], want_palette)
    assert (palette[:, 3] == 255).all()


def test_a_few_colours_with_alpha_come_back_exactly():
    table = numpy.array([[10, 20, 30, 255], [200, 100, 50, 128], [0, 0, 0, 0], [90, 90, 200, 30]], numpy.uint8)
    rng = numpy.random.default_rng(5)
    picture = table[rng.integers(0, len(table), size=(12, 17))]
    for dither in duviza.DITHERS:
        indices, palette = duviza.quantize_array(picture, colors=16, dither=dither)
        assert len(palette) == len(table), dither
        numpy.testing.assert_array_equal(palette[indices], picture)
        image = duviza.quantize(Image.fromarray(picture, "RGBA"), colors=16, dither=dither)
        numpy.testing.assert_array_equal(numpy.asarray(image.convert("RGBA")), picture)


def test_clear_pixels_go_to_the_clear_entry_of_the_callers_palette():
    picture = with_alpha(gradient(8, 9, seed=2), numpy.zeros((8, 9), numpy.uint8))
    picture[0, 0, 3] = 255
    palette = [(255, 255, 255, 255), (0, 0, 0, 0), (0, 0, 0, 255)]
    indices, colours = duviza.remap_array(picture, palette)
    assert (indices.reshape(-1)[1:] == 1).all()
    numpy.testing.assert_array_equal(colours, numpy.array(palette, numpy.uint8))


def test_a_method_refuses_a_translucent_picture_with_a_value_error():
    # One translucent pixel is enough; the refusal says what to do instead.
    alpha = numpy.full((4, 4), 255, numpy.uint8)
    alpha[3, 2] = 254
    picture = with_alpha(gradient(4, 4), alpha)
    for call in (lambda: duviza.quantize_array(picture, method="standard-256"),
                 lambda: duviza.quantize(Image.fromarray(picture, "RGBA"), method="cube-diffuse")):
        with pytest.raises(ValueError) as raised:
            call()
        assert "translucent" in str(raised.value) and "leave method out" in str(raised.value)


def test_a_method_takes_an_opaque_rgba_picture_as_its_colours():
    rgb = gradient(6, 7, seed=5)
    picture = with_alpha(rgb, numpy.full((6, 7), 255, numpy.uint8))
    indices, palette = duviza.quantize_array(picture, method="cube-diffuse")
    rgb_indices, rgb_palette = duviza.quantize_array(rgb, method="cube-diffuse")
    numpy.testing.assert_array_equal(indices, rgb_indices)
    numpy.testing.assert_array_equal(palette[:, :3], rgb_palette)
    assert (palette[:, 3] == 255).all()


def test_the_tools_result_for_an_rgba_png(tool, tmp_path):
    rgb = gradient(40, 60, seed=8)
    y, x = numpy.mgrid[0:40, 0:60]
    alpha = numpy.clip(x * 5 - 40, 0, 255).astype(numpy.uint8)  # clear on the left, opaque on the right
    picture = with_alpha(rgb, alpha)
    source = str(tmp_path / "in.png")
    Image.fromarray(picture, "RGBA").save(source)
    out = str(tmp_path / "out.png")
    done = run_tool(tool, "reduce", source, out, "--colors", "24", "--quiet")
    assert done.returncode == 0, done.stderr
    with Image.open(out) as image:
        assert image.mode == "P"
        tool_indices = numpy.asarray(image)
        tool_rgb = numpy.array(image.getpalette(), numpy.uint8).reshape(-1, 3)
        transparency = image.info.get("transparency", b"")
    indices, palette = duviza.quantize_array(picture, colors=24)
    tool_alpha = numpy.full(len(tool_rgb), 255, numpy.uint8)
    tool_alpha[: len(transparency)] = numpy.frombuffer(transparency, numpy.uint8)[: len(tool_rgb)]
    tool_palette = numpy.column_stack([tool_rgb, tool_alpha])
    # The same colour for every pixel, and the same colours, in one order.
    want_indices, want_palette = canonical(tool_indices, tool_palette)
    got_indices, got_palette = canonical(indices, palette)
    numpy.testing.assert_array_equal(got_indices, want_indices)
    numpy.testing.assert_array_equal(got_palette, want_palette)
