"""The arguments' vocabulary: our names, and Pillow's for the same things.

A Pillow user writes `dither=Image.Dither.NONE`, `dither=0`,
`method=Image.Quantize.MEDIANCUT`, `kmeans=2` or `colors=numpy.int64(64)`;
each is taken here where this package has the same thing, and refused with
a message that names what to use where it has not.  Nothing here needs
Pillow: its enumerations are told by their class and member names (they
are IntEnums, so a bare int of the same value is also taken, as Pillow
takes it).

Checked before the library is called, so a mistake is a TypeError or
ValueError that names the argument.
"""

from __future__ import annotations

import enum
import numbers
from typing import Optional

# How a picture's pixels are mapped to its palette: the library's entry
# point for each (see _DITHER_ENTRIES in __init__).
NEAREST, PLAIN, SELECTIVE = "nearest", "plain", "selective"

# Pillow's Image.Quantize values (also as bare ints): MEDIANCUT splits the
# colour space into boxes, which is what the palette chosen for the picture
# does, by variance rather than by count, before its k-means rounds; the
# others have no counterpart here.
PILLOW_MEDIANCUT = 0
_PILLOW_METHODS = {0: "MEDIANCUT", 1: "MAXCOVERAGE", 2: "FASTOCTREE", 3: "LIBIMAGEQUANT"}
# Pillow's Image.Dither values: NONE and FLOYDSTEINBERG; Pillow diffuses
# for any other non-zero value as well, but its ORDERED and RASTERIZE
# promise what it does not do, so they are refused by name.
_PILLOW_DITHER_NONE, _PILLOW_DITHER_FS = 0, 3


def as_int(value):
    """`value` as a Python int where it is an integer (an int, a numpy
    integer scalar, any numbers.Integral) but not a bool; else unchanged,
    for the caller's check to refuse."""
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        return int(value)
    return value


def integer(value) -> Optional[int]:
    """`value` as a Python int where it is an integer but not a bool, else
    None."""
    value = as_int(value)
    return None if isinstance(value, bool) or not isinstance(value, int) else value


def _pillow_member(value, class_name):
    """The member name where `value` is a member of Pillow's enumeration
    `class_name` (Image.Dither, Image.Quantize), else None."""
    if isinstance(value, enum.Enum) and type(value).__name__ == class_name:
        return value.name
    return None


def dither_mapping(dither, names: dict, default: str) -> str:
    """The mapping (NEAREST, PLAIN or SELECTIVE) that `dither` asks for.

    `names` maps our names (duviza.DITHERS) to mappings; None is `default`.
    Pillow's forms mean what they do in Pillow: Image.Dither.NONE, 0 and
    False the nearest colour; Image.Dither.FLOYDSTEINBERG, its value 3, 1
    and True plain Floyd-Steinberg diffusion."""
    if dither is None:
        dither = default
    if isinstance(dither, str):
        if dither not in names:
            raise ValueError("dither must be one of %s (or Pillow's Image.Dither.NONE or FLOYDSTEINBERG), "
                             "not %r" % (", ".join(names), dither))
        return names[dither]
    member = _pillow_member(dither, "Dither")
    if member is not None and member not in ("NONE", "FLOYDSTEINBERG"):
        raise ValueError("dither=Image.Dither.%s is not offered: use Image.Dither.FLOYDSTEINBERG (diffusion), "
                         "Image.Dither.NONE (nearest colours), or one of %s" % (member, ", ".join(names)))
    if isinstance(dither, bool) or (hasattr(dither, "dtype") and getattr(dither.dtype, "kind", "") == "b"):
        return PLAIN if dither else NEAREST
    value = integer(dither)
    if value is not None:
        if value == _PILLOW_DITHER_NONE:
            return NEAREST
        if value in (1, _PILLOW_DITHER_FS):
            return PLAIN
        raise ValueError("dither must be 0 or False (nearest colours), 1, 3 (Image.Dither.FLOYDSTEINBERG) or "
                         "True (diffusion), or one of %s, not %d" % (", ".join(names), value))
    raise TypeError("dither must be one of %s, a bool, or Pillow's Image.Dither.NONE or FLOYDSTEINBERG, not %s"
                    % (", ".join(names), type(dither).__name__))


def method_name(method, methods: tuple) -> Optional[str]:
    """None for a palette chosen for the picture (no method, or Pillow's
    Image.Quantize.MEDIANCUT), else the name of one of `methods`."""
    if method is None:
        return None
    if isinstance(method, str):
        if method not in methods:
            raise ValueError("unknown method %r: duviza.METHODS lists them (%s); leave method out for a "
                             "palette chosen for the picture" % (method, ", ".join(methods)))
        return method
    value = integer(method)
    if value is None:
        raise TypeError("method must be one of duviza.METHODS or Pillow's Image.Quantize.MEDIANCUT, not %s"
                        % type(method).__name__)
    if value == PILLOW_MEDIANCUT:
        return None
    pillow = _PILLOW_METHODS.get(value)
    shown = "Image.Quantize.%s" % pillow if pillow else repr(value)
    raise ValueError("method=%s has no counterpart here: leave method out (or give Image.Quantize.MEDIANCUT) "
                     "for a palette chosen for the picture, by variance box splits refined by k-means rounds, "
                     "which takes RGBA pictures too; or name one of duviza.METHODS (%s)"
                     % (shown, ", ".join(methods)))


def kmeans_rounds(kmeans) -> int:
    """Pillow's kmeans, checked: an int from 0 up."""
    value = integer(kmeans)
    if value is None:
        raise TypeError("kmeans must be an int from 0 up, not %r" % (kmeans,))
    if value < 0:
        raise ValueError("kmeans must be 0 or more, not %d" % value)
    return value
