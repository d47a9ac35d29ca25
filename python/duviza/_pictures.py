"""Pictures, palettes and results between Python and the buffer entry points.

Arrays are checked here, before the library sees them: the library itself
refuses a malformed buffer with a status, but a wrong dtype or shape is the
caller's mistake in Python terms and deserves a TypeError or ValueError
that names it.  An array whose pixels lie side by side (any positive row
stride, e.g. a crop) is handed over as it is; any other layout is copied
into one that is.
"""

import ctypes
import signal
import threading
import warnings

import numpy

from . import _native, _tables

_RGB = _tables.BUFFER_FLAGS["RDB_RGB"]
_TOP_DOWN = _tables.BUFFER_FLAGS["RDB_TOP_DOWN"]
# 4-channel pixels, once the library takes them (RDB_ALPHA).
_ALPHA = _tables.BUFFER_FLAGS.get("RDB_ALPHA")

_MAX_HEIGHT = 0x7FFFFFFF
_MAX_WIDTH = 0xFFFFFFFF


class Picture:
    """A checked array and the ReductBuffer that points into it."""

    def __init__(self, array, flags):
        self.array = array  # kept alive for as long as the buffer is used
        self.height, self.width = array.shape[0], array.shape[1]
        self.alpha = array.shape[2] == 4
        self.buffer = _native.ReductBuffer(array.ctypes.data, self.width, self.height,
                                           array.strides[0], flags)

    def buffer_ref(self):
        return ctypes.byref(self.buffer)


ALPHA = _ALPHA is not None


def _channel_flags(channels):
    if channels == 3:
        return _RGB
    # Four bytes a pixel, the fourth alpha, where the library takes them.
    if ALPHA:
        return _RGB | _ALPHA
    raise ValueError("4-channel (RGBA) pictures are not taken by this version of the library; "
                     "drop or composite the alpha channel first (e.g. image.convert(\"RGB\"))")


def from_array(array):
    if not isinstance(array, numpy.ndarray):
        raise TypeError("the picture must be a numpy array (H x W x 3, uint8), not %s" % type(array).__name__)
    if array.dtype != numpy.uint8:
        raise TypeError("the picture's dtype must be uint8, not %s" % array.dtype)
    if array.ndim != 3 or array.shape[2] not in (3, 4):
        raise ValueError("the picture must have the shape H x W x 3 (RGB)%s, not %s"
                         % (" or H x W x 4 (RGBA)" if ALPHA else "", array.shape))
    height, width, channels = array.shape
    if height == 0 or width == 0:
        raise ValueError("the picture has no pixels (shape %s)" % (array.shape,))
    if height > _MAX_HEIGHT or width > _MAX_WIDTH:
        raise ValueError("the picture is too large for the library (shape %s)" % (array.shape,))
    flags = _channel_flags(channels) | _TOP_DOWN
    side_by_side = (array.strides[2] == 1 and array.strides[1] == channels
                    and array.strides[0] >= channels * width)
    if not side_by_side:
        array = numpy.ascontiguousarray(array)
    return Picture(array, flags)


class Result:
    """The caller's index rows and colour table for one request."""

    def __init__(self, picture):
        self.width = picture.width
        self.alpha = picture.alpha
        self.rows = numpy.zeros((picture.height, picture.width), dtype=numpy.uint8)
        self.colors = (_native.RGBQUAD * 256)()
        self.result = _native.ReductIndexBuffer(self.rows.ctypes.data, picture.width, self.colors, 256, 0, 0, 0)

    def ref(self):
        return ctypes.byref(self.result)

    def indices(self):
        """One index a byte, whatever depth the library packed them at."""
        bits = self.result.bits_per_pixel
        if bits == 8:
            return self.rows
        if bits == 4:
            packed = self.rows[:, : (self.width + 1) // 2]
            both = numpy.empty((self.rows.shape[0], packed.shape[1] * 2), dtype=numpy.uint8)
            both[:, 0::2] = packed >> 4  # the first pixel in the high nibble
            both[:, 1::2] = packed & 0x0F
            return numpy.ascontiguousarray(both[:, : self.width])
        if bits == 1:
            packed = self.rows[:, : (self.width + 7) // 8]
            return numpy.ascontiguousarray(numpy.unpackbits(packed, axis=1)[:, : self.width])
        raise RuntimeError("duviza: the library answered %d bits per pixel" % bits)

    def palette(self):
        """N x 3 (red, green, blue), or N x 4 with alpha for a picture with
        alpha, whose colour table carries it in each entry's fourth byte."""
        count = self.result.colors_used
        table = numpy.frombuffer(self.colors, dtype=numpy.uint8).reshape(256, 4)[:count]
        return numpy.ascontiguousarray(table[:, [2, 1, 0, 3] if self.alpha else [2, 1, 0]])


class Progress:
    """A Python callable behind the library's progress hook, and Ctrl-C.

    Each call of a request reports its share of the whole (`share`), so a
    request made of two calls shows as one, as in the tool.  The callable
    runs with the interpreter lock held (ctypes takes it for the callback).

    Used as a context manager around a request made on the main thread, it
    also stands in for Python's own SIGINT handler: a Ctrl-C is noted, the
    next report cancels the request, and KeyboardInterrupt is raised once
    the library has returned.  (Left to Python's handler, the interrupt
    would be raised inside the callback, where ctypes can only print and
    drop it, so the request would run on and the Ctrl-C be lost.)  There the
    hook is given even without a callable, so that a Ctrl-C stops a long request
    within one report.  A handler of the program's own is left alone, and
    a request on another thread, which Ctrl-C does not reach, is not
    interrupted."""

    def __init__(self, function):
        if function is not None and not callable(function):
            raise TypeError("progress must be callable, not %s" % type(function).__name__)
        self.function = function
        self.error = None
        self.start, self.span = 0, 100
        self.last = -1
        self._previous_handler = None
        self._proc = _native.ReductProgressProc(self._report)
        self._hook = _native.ReductCallback(0, self._proc)

    def __enter__(self):
        if (threading.current_thread() is threading.main_thread()
                and signal.getsignal(signal.SIGINT) is signal.default_int_handler):
            self._previous_handler = signal.signal(signal.SIGINT, self._interrupted)
        return self

    def __exit__(self, exc_type, _exc, _traceback):
        if self._previous_handler is not None:
            signal.signal(signal.SIGINT, self._previous_handler)
            self._previous_handler = None
        # A Ctrl-C after the last report is raised all the same.
        if exc_type is None and isinstance(self.error, KeyboardInterrupt):
            raise self.error
        return False

    def _interrupted(self, _signum, _frame):
        if self.error is None:
            self.error = KeyboardInterrupt()

    def finish(self):
        """After the request's last call has succeeded: 100, if the library's
        last report stopped short of it (its reports count rows and may end
        at 99), so that a progress bar always ends full."""
        if self.function is not None and self.last < 100:
            self.function(100)

    def share(self, start, span):
        self.start, self.span = start, span

    def hook(self):
        # Without a callable the hook serves Ctrl-C alone, so only where
        # this stands in for the SIGINT handler: elsewhere each report
        # would wait for the interpreter lock for nothing.
        if self.function is None and self._previous_handler is None:
            return None
        return ctypes.byref(self._hook)

    def _report(self, _user, _phase, _phases, percentage):
        if self.error is not None:
            return 1
        if self.function is None:
            return 0
        try:
            percent = self.start + percentage * self.span // 100
            self.last = percent
            answer = self.function(percent)
        except BaseException as error:  # raised again once the library has returned
            self.error = error
            return 1
        return 1 if answer else 0


def palette_colours(palette, alpha=False):
    """The palette as an N x 3 uint8 array of (red, green, blue), or with
    `alpha` N x 4 (red, green, blue, alpha): colours without alpha are then
    opaque.  A palette with alpha is refused where alpha is not taken."""
    if hasattr(palette, "getpalette") and hasattr(palette, "mode"):
        if palette.mode != "P":
            raise ValueError("a palette image must have mode \"P\", not %r" % palette.mode)
        if palette.palette is not None and palette.palette.mode == "RGBA":
            colours = numpy.array(palette.getpalette("RGBA") or [], dtype=numpy.int64).reshape(-1, 4)
            transparency = None
        else:
            colours = numpy.array(palette.getpalette() or [], dtype=numpy.int64).reshape(-1, 3)
            transparency = palette.info.get("transparency")
        if isinstance(transparency, int):
            transparency = bytes(255 if i != transparency else 0 for i in range(len(colours)))
        if transparency is not None:
            alphas = numpy.full(len(colours), 255, dtype=numpy.int64)
            alphas[: len(transparency)] = numpy.frombuffer(bytes(transparency), dtype=numpy.uint8)[: len(colours)]
            colours = numpy.concatenate([colours, alphas[:, None]], axis=1)
    else:
        try:
            colours = numpy.asarray(palette)
        except Exception as error:
            raise TypeError("the palette must be N x 3 colours, not %s" % type(palette).__name__) from error
        if colours.size == 0:
            raise ValueError("the palette must have 1 to 256 colours, not 0")
        if colours.dtype.kind not in "ui":
            raise TypeError("the palette's colours must be integers, not %s" % colours.dtype)
        if colours.ndim == 1 and colours.size % 3 == 0:
            colours = colours.reshape(-1, 3)
        if colours.ndim != 2 or colours.shape[1] not in (3, 4):
            raise ValueError("the palette must be N x 3 colours (or 3N values), or N x 4 with alpha, "
                             "not shape %s" % (colours.shape,))
    if not 1 <= len(colours) <= 256:
        raise ValueError("the palette must have 1 to 256 colours, not %d" % len(colours))
    if colours.size and (colours.min() < 0 or colours.max() > 255):
        raise ValueError("the palette's values must lie in 0 ... 255")
    if colours.shape[1] == 4 and not alpha:
        if (colours[:, 3] != 255).any():
            raise ValueError("the palette has alpha, which a picture without alpha cannot use "
                             "(give the picture an alpha channel, or the palette none)")
        colours = colours[:, :3]
    if alpha and colours.shape[1] == 3:
        colours = numpy.concatenate([colours, numpy.full((len(colours), 1), 255, dtype=colours.dtype)], axis=1)
    return numpy.ascontiguousarray(colours, dtype=numpy.uint8)


def palette_record(colours):
    """The record of N x 3 colours (the fourth byte 0, as without alpha) or
    N x 4 (the fourth byte alpha)."""
    record = _native.palette_record(len(colours))
    for i, colour in enumerate(colours.tolist()):
        record.entries[i] = _native.RGBQUAD(colour[2], colour[1], colour[0], colour[3] if len(colour) == 4 else 0)
    return record


def array_of_image(image):
    try:
        from PIL import Image
    except ImportError as error:  # pragma: no cover - Pillow is optional
        raise TypeError("duviza.quantize() and remap() take Pillow images; without Pillow use "
                        "quantize_array() and remap_array()") from error
    if not isinstance(image, Image.Image):
        raise TypeError("the picture must be a Pillow image or a numpy array (H x W x 3, uint8), not %s"
                        % type(image).__name__)
    mode = image.mode
    if mode in ("P", "L", "RGB") and "transparency" in image.info:
        mode = "PA"
    if mode in ("RGBA", "LA", "PA", "RGBa", "La"):
        _channel_flags(4)  # refused where the library takes no alpha
        return numpy.asarray(image if image.mode == "RGBA" else image.convert("RGBA"))
    if mode in ("L", "1", "P"):
        image = image.convert("RGB")
    elif mode != "RGB":
        raise ValueError("images of mode %r are not taken: convert to \"RGB\"%s first"
                         % (mode, " or \"RGBA\"" if ALPHA else ""))
    return numpy.asarray(image)


def image_of(indices, palette, source=None):
    """The "P" image of a result, with `source`'s info where given."""
    from PIL import Image

    height, width = indices.shape
    image = Image.frombytes("P", (width, height), indices.tobytes())
    image.putpalette(palette.reshape(-1).tolist(), "RGBA" if palette.shape[1] == 4 else "RGB")
    if source is not None:
        image.info.update(kept_info(source, palette))
    return image


def kept_info(source, palette):
    """What of `source`'s info the result keeps: all of it, as Pillow's own
    quantize() keeps it (resolution, colour profile, EXIF, comments, ...),
    since the result's colours are the source's in its own encoding, but for
    "transparency", which named the source's colour or index and is the
    result's own here: where the palette has alpha, the one clear index
    when that is all (what GIF and PNG both store), else one alpha byte a
    colour (a PNG's tRNS, as Pillow reads it).  Pillow keeps the source's,
    which a saver then misreads or refuses.

    A grey source's ICC profile describes grey pixels; the result's palette
    is RGB, for which such a profile is not valid (PNG forbids it there),
    so it is left out, with a warning."""
    info = {key: value for key, value in source.info.items() if key != "transparency"}
    if palette.shape[1] == 4:
        alphas = palette[:, 3]
        seen = numpy.flatnonzero(alphas != 255)
        if len(seen) == 1 and alphas[seen[0]] == 0:
            info["transparency"] = int(seen[0])
        elif len(seen):
            info["transparency"] = alphas.tobytes()
    profile = info.get("icc_profile")
    if isinstance(profile, (bytes, bytearray)) and profile[16:20] == b"GRAY":
        del info["icc_profile"]
        warnings.warn("duviza: the %s image's grey ICC profile is not kept: the result's palette is RGB, "
                      "which a grey profile cannot describe" % source.mode, UserWarning, stacklevel=4)
    return info


def bmp_bytes(indices, palette, bits, pixels_per_metre):
    indices = numpy.asarray(indices)
    if indices.dtype != numpy.uint8 or indices.ndim != 2:
        raise ValueError("indices must be an H x W uint8 array")
    if bits not in (1, 4, 8) or len(palette) > 1 << bits:
        raise ValueError("%d colours do not fit %r bits per pixel" % (len(palette), bits))
    if indices.size and int(indices.max()) >= len(palette):
        raise ValueError("an index lies past the palette's %d colours" % len(palette))
    height, width = indices.shape
    stride = (width * bits + 31) // 32 * 4
    if bits == 8:
        packed = indices
    elif bits == 4:
        padded = numpy.zeros((height, (width + 1) // 2 * 2), dtype=numpy.uint8)
        padded[:, :width] = indices
        packed = (padded[:, 0::2] << 4) | padded[:, 1::2]
    else:
        packed = numpy.packbits(indices.astype(bool), axis=1)
    rows = numpy.zeros((height, stride), dtype=numpy.uint8)
    rows[:, : packed.shape[1]] = packed
    table = numpy.zeros((len(palette), 4), dtype=numpy.uint8)
    table[:, 0], table[:, 1], table[:, 2] = palette[:, 2], palette[:, 1], palette[:, 0]
    pixels = rows[::-1].tobytes()  # bottom row first
    offset = 14 + 40 + table.size
    header = b"BM" + (offset + len(pixels)).to_bytes(4, "little") + bytes(4) + offset.to_bytes(4, "little")
    info = b"".join(value.to_bytes(size, "little", signed=signed) for value, size, signed in (
        (40, 4, False), (width, 4, True), (height, 4, True), (1, 2, False), (bits, 2, False), (0, 4, False),
        (len(pixels), 4, False), (int(pixels_per_metre[0]), 4, True), (int(pixels_per_metre[1]), 4, True),
        (len(palette), 4, False), (len(palette), 4, False)))
    return header + info + table.tobytes() + pixels
