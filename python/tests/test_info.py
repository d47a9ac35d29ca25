"""A result keeps its image's info as Pillow's quantize() keeps it, but for
"transparency", which is the result's own; and saved, it round-trips."""

import io
import warnings

import numpy
import pytest
from PIL import Image

import duviza
from helpers import gradient

PICTURE = gradient(16, 20, seed=4)


def icc_header(space):
    """The first 128 bytes of an ICC profile of colour space `space`: all
    Pillow and the package read of it."""
    header = bytearray(128)
    header[0:4] = (128).to_bytes(4, "big")
    header[12:16] = b"mntr"
    header[16:20] = space
    header[36:40] = b"acsp"
    return bytes(header)


RGB_PROFILE = icc_header(b"RGB ")
GRAY_PROFILE = icc_header(b"GRAY")


def with_info(image, **info):
    image.info.update(info)
    return image


KEPT = [
    # (name, image, the call)
    ("quantize", lambda: with_info(Image.fromarray(PICTURE), dpi=(300, 300), icc_profile=RGB_PROFILE,
                                   exif=b"Exif\x00\x00MM\x00*", comment=b"a comment", gamma=0.45455),
     lambda image: duviza.quantize(image, 16)),
    ("a method", lambda: with_info(Image.fromarray(PICTURE), dpi=(72, 96), comment=b"c"),
     lambda image: duviza.quantize(image, method="cube-diffuse")),
    ("palette=", lambda: with_info(Image.fromarray(PICTURE), icc_profile=RGB_PROFILE, exif=b"Exif"),
     lambda image: duviza.quantize(image, palette=[(0, 0, 0), (255, 255, 255)])),
    ("remap", lambda: with_info(Image.fromarray(PICTURE), dpi=(150, 150), icc_profile=RGB_PROFILE),
     lambda image: duviza.remap(image, [(0, 0, 0), (255, 0, 0)])),
]


@pytest.mark.parametrize("name,make,call", KEPT, ids=[c[0] for c in KEPT])
def test_the_images_info_is_kept(name, make, call):
    image = make()
    reduced = call(image)
    assert reduced.info == image.info
    # The result's info is its own copy.
    reduced.info["dpi"] = (1, 1)
    assert image.info.get("dpi") != (1, 1)


def test_the_info_kept_is_what_pillows_quantize_keeps():
    image = with_info(Image.fromarray(PICTURE), dpi=(300, 300), icc_profile=RGB_PROFILE, exif=b"Exif",
                      comment=b"c", transparency=(1, 2, 3))
    ours, pillows = duviza.quantize(image, 16).info, image.quantize(16).info
    # Pillow keeps the source's "transparency", an RGB colour that names
    # nothing in a palette image (saving it as PNG fails); ours is the
    # result's own, and there is none here.
    del pillows["transparency"]
    assert ours == pillows


def test_an_rgb_images_transparency_is_not_carried_into_the_result():
    image = with_info(Image.fromarray(PICTURE), transparency=tuple(int(v) for v in PICTURE[0, 0]))
    if duviza.ALPHA:
        # The colour is then clear: the result has a clear entry.
        reduced = duviza.quantize(image, 8)
        assert isinstance(reduced.info["transparency"], int)
        assert reduced.convert("RGBA").getpixel((0, 0))[3] == 0
    else:
        with pytest.raises(ValueError):
            duviza.quantize(image, 8)
        return
    out = io.BytesIO()
    reduced.save(out, "PNG")


def rgba(alpha):
    return numpy.concatenate([PICTURE, alpha[:, :, None]], axis=2)


CLEAR = numpy.where(numpy.arange(20)[None, :] < 6, 0, 255).astype(numpy.uint8).repeat(16, axis=0)
TRANSLUCENT = numpy.clip(numpy.arange(20)[None, :] * 14, 0, 255).astype(numpy.uint8).repeat(16, axis=0)

SAVED = [
    # (name, alpha, formats whose saved file keeps every pixel's alpha)
    ("clear and opaque", CLEAR, ("PNG", "GIF", "WEBP")),
    ("translucent", TRANSLUCENT, ("PNG", "WEBP")),
]


@pytest.mark.skipif(not duviza.ALPHA, reason="the library takes no alpha")
@pytest.mark.parametrize("name,alpha,formats", SAVED, ids=[c[0] for c in SAVED])
def test_a_result_with_alpha_saves_with_its_alpha(name, alpha, formats):
    reduced = duviza.quantize(Image.fromarray(rgba(alpha), "RGBA"), 32)
    palette = numpy.array(reduced.getpalette("RGBA"), numpy.uint8).reshape(-1, 4)
    expected = palette[numpy.asarray(reduced)][:, :, 3]
    if name == "clear and opaque":
        assert isinstance(reduced.info["transparency"], int)
        assert palette[reduced.info["transparency"], 3] == 0
    else:
        assert reduced.info["transparency"] == palette[:, 3].tobytes()
    for fmt in formats:
        out = io.BytesIO()
        reduced.save(out, fmt, **({"lossless": True} if fmt == "WEBP" else {}))
        out.seek(0)
        with Image.open(out) as back:
            numpy.testing.assert_array_equal(numpy.asarray(back.convert("RGBA"))[:, :, 3], expected,
                                             err_msg=fmt)


def test_an_opaque_result_has_no_transparency():
    reduced = duviza.quantize(Image.fromarray(PICTURE), 8)
    assert "transparency" not in reduced.info


def test_a_grey_profile_is_left_out_with_a_word():
    grey = with_info(Image.fromarray(PICTURE[:, :, 0], "L"), icc_profile=GRAY_PROFILE, dpi=(200, 200))
    with pytest.warns(UserWarning, match="grey ICC profile"):
        reduced = duviza.quantize(grey, 8)
    assert "icc_profile" not in reduced.info and reduced.info["dpi"] == (200, 200)
    # An RGB profile on an RGB picture is kept without a word.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kept = duviza.quantize(with_info(Image.fromarray(PICTURE), icc_profile=RGB_PROFILE), 8)
    assert kept.info["icc_profile"] == RGB_PROFILE
