"""duviza: colour reduction of pictures by the ZaDIR32E library.

    import duviza
    from PIL import Image

    with Image.open("photo.jpg") as photo:
        reduced = duviza.quantize(photo, colors=64)   # a "P" image, photo.info kept
    reduced.save("photo-64.png")

    # Pillow's own spelling works where it means the same thing here:
    duviza.quantize(photo, 16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    duviza.quantize(photo, palette=web_palette_image)   # as Pillow's quantize(palette=...)

The functions make the same library requests as the command-line tool
`duviza reduce` and give the same indices and colour table for the same
picture and options:

    quantize(image, colors=256)          --colors N (dithered, its palette
                                         chosen for the eye, as the tool)
    quantize(image, palette_choice="mse")  --palette-choice mse
    quantize(image, method="cube-diffuse")  --method NAME
    remap(image, palette)                --palette FILE (nearest colours)

quantize() and remap() take Pillow images and give "P" images with the
result's palette and the image's info (resolution, colour profile, EXIF,
comments); given a numpy array they answer as quantize_array() and
remap_array(), which take an H x W x 3 uint8 array of RGB pixels and give
the H x W uint8 index array and the N x 3 uint8 palette (H x W x 4 RGBA and
an N x 4 palette with alpha, where ALPHA is true).

`progress`, where given, is called with the percentage done (0 to 100, only
growing, ending with 100 once the result is there); a true answer cancels
the request, which then raises Cancelled.
An exception raised by it cancels the request and is raised again to the
caller; so does Ctrl-C (KeyboardInterrupt), with or without a callable,
for a request made on the main thread.  Failures of the library raise
DuvizaError with its status code (`.status`), a message in this package's
words and the library's own text (`.library_text`); bad arguments raise
TypeError or ValueError before the library is called.

Requests from several threads run at once, each its own: the interpreter
lock is released while the library works.  `threads` None (the default)
is one thread per processor the process may run on (os.sched_getaffinity),
shared out among the requests running at once in the process, and 1 inside
a worker process that multiprocessing started (a Pool's, a
ProcessPoolExecutor's, a Dask worker process), whose siblings share the
processors.  os.fork() waits for the requests of other threads to end, so
that the child is never left with the library half-way through one.
"""

from __future__ import annotations

import importlib.util
from typing import Any, Callable, Optional, Tuple, overload

# Made by the build; a source folder imported unbuilt lacks them, and an
# import of them would fail with a word about a circular import.
_unbuilt = [name for name in ("_tables", "_built") if importlib.util.find_spec("%s.%s" % (__name__, name)) is None]
if _unbuilt:
    raise ImportError(
        "duviza: this copy of the package (%s) was not built: it lacks %s, which the build writes beside "
        "the bundled library; install it with 'pip install ./python' (or 'pip install -e ./python' to work "
        "on it) rather than importing the source folder"
        % (__path__[0], " and ".join("duviza/%s.py" % name for name in _unbuilt)))

import numpy

from . import _native, _pictures, _tables, _vocabulary
from ._errors import Cancelled, DuvizaError, status_text

__all__ = ["quantize", "remap", "quantize_array", "remap_array", "bmp_bytes", "DuvizaError",
           "Cancelled", "METHODS", "DITHERS", "PALETTE_CHOICES", "ALPHA", "status_text", "__version__"]

__version__ = _tables.VERSION

# True where the library takes pictures with alpha: H x W x 4 RGBA arrays
# and RGBA images (and "LA", "PA", and "P" with transparency), reduced to a
# palette with alpha (N x 4).  Elsewhere they are refused with a ValueError,
# never flattened unasked.
ALPHA = _pictures.ALPHA

# The methods by the tool's names, in its order; "caller-256" reads a
# palette stack that only the DIB entry points fill, so it is not offered.
METHODS = tuple(name for name, _code, caller in _tables.METHODS if not caller)
_METHOD_CODES = {name: code for name, code, _caller in _tables.METHODS}

# --dither's values, as the tool of the same tree takes them, and the
# entry point each maps through.  Where the library has its limited,
# selective diffusion, "fs" is that (at the tool's strength, 100) and
# "fs-plain" the plain Floyd-Steinberg; else "fs" is the plain one.  The
# defaults are the tool's: diffusion for a palette chosen for the picture,
# nearest colours for the caller's palette.
_SELECTIVE_STRENGTH = 100
if _native.buffer_free_palette_dither is not None:
    _DITHER_ENTRIES = {"fs": "selective", "fs-plain": "plain", "none": "nearest"}
else:
    _DITHER_ENTRIES = {"fs": "plain", "none": "nearest"}
DITHERS = tuple(_DITHER_ENTRIES)
_QUANTIZE_DITHER = "fs"
_REMAP_DITHER = "none"

# palette_choice's values, as the tool's --palette-choice takes them:
# "perceptual", the palette chosen for the eye (RDB_PERCEPTUAL; the
# default where the library has it), and "mse", the one of least squared
# error of earlier versions.
_PERCEPTUAL = _tables.BUFFER_FLAGS.get("RDB_PERCEPTUAL")
PALETTE_CHOICES = ("perceptual", "mse") if _PERCEPTUAL is not None else ("mse",)
_DEFAULT_PALETTE_CHOICE = PALETTE_CHOICES[0]


def _check_palette_choice(palette_choice):
    """True for a palette chosen for the eye."""
    if palette_choice not in PALETTE_CHOICES:
        raise ValueError("palette_choice must be one of %s, not %r"
                         % (", ".join(PALETTE_CHOICES), palette_choice))
    return palette_choice == "perceptual"


_RDE_OK = _tables.STATUS_CODES["RDE_OK"]
_RDE_CANCELED = _tables.STATUS_CODES["RDE_CANCELED"]


def _raise_for(status, progress):
    if progress.error is not None:
        raise progress.error
    if status == _RDE_CANCELED:
        raise Cancelled(status)
    if status != _RDE_OK:
        raise DuvizaError(status)


def _check_colors(colors):
    number = _vocabulary.integer(colors)
    if number is None:
        raise TypeError("colors must be an int from 1 to 256, not %r" % (colors,))
    colors = number
    if not 1 <= colors <= 256:
        raise ValueError("colors must be 1 to 256, not %d" % colors)
    return colors


def _check_dither(dither, default):
    return _vocabulary.dither_mapping(dither, _DITHER_ENTRIES, default)


# Threads where the library has them (RDB_THREADS): the thread count rides
# in the top byte of the flags, 0 there meaning one per processor.
_THREADS = _tables.BUFFER_FLAGS.get("RDB_THREADS")
# The selective diffusion in bands of rows (RDB_BANDS), where the library has it.
_BANDS = _tables.BUFFER_FLAGS.get("RDB_BANDS")
_MOST_THREADS = 64


def _allow_threads(picture, threads):
    """Lets the request of `picture` run on `threads` threads (None:
    _native.default_threads(); 1: the calling thread alone).  The bytes are
    the same for every count."""
    if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int)):
        raise TypeError("threads must be None or an int from 1 to %d, not %r" % (_MOST_THREADS, threads))
    if threads is not None and not 1 <= threads <= _MOST_THREADS:
        raise ValueError("threads must be 1 to %d, not %d" % (_MOST_THREADS, threads))
    if threads is None:
        threads = _native.default_threads()
    if _THREADS is None or threads == 1:
        return
    picture.buffer.flags |= _THREADS | (threads << 24)


def _depth_for(count):
    """The smallest depth of a free-palette result of `count` colours."""
    return 1 if count <= 2 else 4 if count <= 16 else 8


def _map_to_palette(picture, record, count, mapping, precision, progress):
    """The free-palette request of `mapping` ("nearest", "plain" or
    "selective" diffusion) at the smallest depth that holds the colours."""
    result = _pictures.Result(picture)
    arguments = [picture.buffer_ref(), result.ref(), precision, _native.ctypes.byref(record), _depth_for(count)]
    if mapping == "selective":
        entry = _native.buffer_free_palette_dither
        arguments.append(_SELECTIVE_STRENGTH)
        # In bands on the request's threads where the library has them, as
        # the tool does: the same bytes for every thread count.
        if _BANDS is not None:
            picture.buffer.flags |= _BANDS
    else:
        entry = _native.buffer_free_palette_diffuse if mapping == "plain" else _native.buffer_free_palette
    status = _native.call(entry, *arguments, progress.hook())
    _raise_for(status, progress)
    progress.finish()
    return result.indices(), result.palette()


_Array = numpy.ndarray
# A palette: an N x 3 (or N x 4 with alpha) array, a sequence of (r, g, b),
# a flat sequence of 3N values, or a Pillow "P" image.
_PaletteLike = Any
_ProgressCallable = Optional[Callable[[int], Any]]


def _opaque_method_picture(picture, method):
    """A method's palette is fixed and has no alpha: a picture with any
    translucent pixel is the caller's mistake, said before the library
    refuses it with a status."""
    if picture.alpha and (picture.array[:, :, 3] != 255).any():
        raise ValueError("method=%r maps to a fixed palette without alpha, and this picture has translucent "
                         "pixels: leave method out for a palette with alpha chosen for the picture, or "
                         "flatten it first (image.convert(\"RGB\"))" % (method,))


def _check_kmeans(kmeans, fixed):
    """Pillow's kmeans: the palette chosen here is always refined by the
    library's own k-means (Lloyd) rounds, which stop once a round gains too
    little, so the count is taken and changes nothing; where the colours
    are fixed (a method, a palette given) there is nothing to refine, and a
    count above 0 is refused."""
    rounds = _vocabulary.kmeans_rounds(kmeans)
    if rounds and fixed:
        raise ValueError("kmeans=%d refines a palette chosen for the picture; %s" % (rounds, fixed))
    return rounds


def quantize_array(array: _Array, colors: int = 256, dither: Any = None, method: Any = None,
                   progress: _ProgressCallable = None, threads: Optional[int] = None,
                   kmeans: int = 0, palette_choice: Optional[str] = None) -> Tuple[_Array, _Array]:
    """Reduces an H x W x 3 uint8 RGB array (H x W x 4 RGBA where ALPHA is
    true); answers (indices, palette): H x W uint8 and N x 3 (N x 4) uint8.

    Without `method` (or with Pillow's Image.Quantize.MEDIANCUT): a palette
    of at most `colors` (1 to 256) chosen for the picture, by variance box
    splits refined by k-means rounds, then every pixel mapped to it with
    error diffusion (dither=None, the tool's default "fs"; DITHERS lists our
    names; Pillow's Image.Dither.FLOYDSTEINBERG, 1 or True is plain
    Floyd-Steinberg) or to its nearest colour ("none", Image.Dither.NONE,
    0 or False).  With `method` (one of METHODS): that method of the
    library, which chooses its own colours: it takes no `dither` and no
    `colors` but the default.  Pillow's other Image.Quantize values are
    refused with what to use.
    `kmeans` (Pillow's, 0 or more) is taken and changes nothing: the palette
    is always refined by the library's own k-means rounds, which stop once
    a round gains too little.
    `threads`: None (one per processor the process may run on; 1 in a
    pool's worker process) or 1 to 64; 1 starts no thread.
    The result is the same for every count.
    `palette_choice` (one of PALETTE_CHOICES; None: the tool's default,
    "perceptual"): "perceptual" chooses the palette for the eye, "mse" for
    the least squared error, as the tool's --palette-choice.

        >>> import numpy, duviza
        >>> picture = numpy.zeros((2, 3, 3), numpy.uint8); picture[:, 1:] = (250, 10, 10)
        >>> indices, palette = duviza.quantize_array(picture, colors=2)
        >>> palette.tolist(), indices.tolist()
        ([[0, 0, 0], [250, 10, 10]], [[0, 1, 1], [0, 1, 1]])
    """
    threads = _vocabulary.as_int(threads)
    picture = _pictures.from_array(array)
    _allow_threads(picture, threads)
    method = _vocabulary.method_name(method, METHODS)
    if method is not None:
        if palette_choice is not None:
            raise ValueError("method=%r chooses its own colours: it takes no palette_choice" % (method,))
        if _vocabulary.as_int(colors) != 256 or dither is not None:
            raise ValueError("method=%r chooses its own colours: it takes neither colors nor dither" % (method,))
        _check_kmeans(kmeans, "method=%r has a fixed palette: leave kmeans out" % (method,))
        _opaque_method_picture(picture, method)
        with _pictures.Progress(progress) as hook:
            result = _pictures.Result(picture)
            status = _native.call(_native.buffer_method, picture.buffer_ref(), result.ref(),
                                  _METHOD_CODES[method], hook.hook())
            _raise_for(status, hook)
            hook.finish()
            return result.indices(), result.palette()
    colors = _check_colors(colors)
    mapping = _check_dither(dither, _QUANTIZE_DITHER)
    _check_kmeans(kmeans, None)
    if _check_palette_choice(_DEFAULT_PALETTE_CHOICE if palette_choice is None else palette_choice):
        picture.buffer.flags |= _PERCEPTUAL
    with _pictures.Progress(progress) as hook:
        # As the tool: the choice fills the first half of the progress, the
        # mapping the second.
        record = _native.palette_record(256)
        hook.share(0, 50)
        status = _native.call(_native.buffer_optimal_palette, picture.buffer_ref(), colors,
                              _native.ctypes.byref(record), hook.hook())
        _raise_for(status, hook)
        hook.share(50, 50)
        return _map_to_palette(picture, record, record.count, mapping, 256, hook)


def remap_array(array: _Array, palette: _PaletteLike, dither: Any = _REMAP_DITHER, precision: int = 256,
                progress: _ProgressCallable = None, threads: Optional[int] = None) -> Tuple[_Array, _Array]:
    """Maps an H x W x 3 uint8 RGB array to `palette` (1 to 256 colours: an
    N x 3 array, a sequence of (r, g, b), a flat sequence of 3N values, or
    a Pillow "P" image); answers (indices, palette).  dither="none" (the
    default; Image.Dither.NONE, 0, False) gives each pixel its nearest
    colour, "fs" diffuses the error as the tool's --dither fs does, and
    Image.Dither.FLOYDSTEINBERG (1, True) is plain Floyd-Steinberg.
    `precision` below 256 maps at 7 bits a channel, as the library does.
    `threads` as for quantize_array().

        >>> import numpy, duviza
        >>> picture = numpy.array([[[10, 10, 10], [240, 230, 250]]], numpy.uint8)
        >>> duviza.remap_array(picture, [(0, 0, 0), (255, 255, 255)])[0].tolist()
        [[0, 1]]
    """
    threads = _vocabulary.as_int(threads)
    picture = _pictures.from_array(array)
    _allow_threads(picture, threads)
    colours = _pictures.palette_colours(palette, alpha=picture.alpha)
    mapping = _check_dither(dither, _REMAP_DITHER)
    number = _vocabulary.integer(precision)
    if number is None or not 0 <= number <= 65535:
        raise ValueError("precision must be an int from 0 to 65535, not %r" % (precision,))
    precision = number
    with _pictures.Progress(progress) as hook:
        return _map_to_palette(picture, _pictures.palette_record(colours), len(colours), mapping, precision,
                               hook)


@overload
def quantize(image: _Array, colors: int = ..., method: Any = ..., kmeans: int = ..., palette: Any = ...,
             dither: Any = ..., progress: _ProgressCallable = ..., threads: Optional[int] = ...,
             palette_choice: Optional[str] = ...) -> Tuple[_Array, _Array]:
    ...


@overload
def quantize(image: Any, colors: int = ..., method: Any = ..., kmeans: int = ..., palette: Any = ...,
             dither: Any = ..., progress: _ProgressCallable = ..., threads: Optional[int] = ...,
             palette_choice: Optional[str] = ...) -> Any:
    ...


def quantize(image, colors=256, method=None, kmeans=0, palette=None, dither=None, progress=None,
             threads=None, palette_choice=None):
    """Pillow's Image.quantize() by this library: answers a "P" image.

    The arguments are Pillow's, in Pillow's order (colors, method, kmeans,
    palette, dither), and mean what they mean there where this library has
    the same thing (see quantize_array(); `palette` below); the rest are
    refused with what to use.  RGB and RGBA images are taken as they are;
    "L", "1" and "P" images are made RGB (or RGBA, with transparency) first
    (nothing is lost).  The result keeps image.info (dpi, icc_profile, exif,
    comments, ...), as Pillow's does; "transparency" is the result's own,
    set where its palette has alpha (an index where one entry is clear and
    the rest opaque, else a byte a colour).

    `palette`: map to the colours of a "P" image (or any palette remap()
    takes) instead of choosing some, as Pillow's quantize(palette=...); it
    diffuses by default, as Pillow's does (dither=None is our "fs").

    A numpy array instead of an image answers (indices, palette), as
    quantize_array() (or remap_array() with `palette`).

        >>> from PIL import Image
        >>> import duviza
        >>> photo = Image.new("RGB", (4, 4), (200, 30, 30)); photo.info["dpi"] = (300, 300)
        >>> reduced = duviza.quantize(photo, 8, dither=Image.Dither.NONE)
        >>> reduced.mode, reduced.info["dpi"], reduced.getpixel((0, 0))
        ('P', (300, 300), 0)
    """
    if isinstance(method, str) and method in DITHERS and dither is None:
        raise ValueError("method=%r is a dither: quantize() takes Pillow's order (colors, method, kmeans, "
                         "palette, dither), so name it: dither=%r" % (method, method))
    array = image if isinstance(image, numpy.ndarray) else _pictures.array_of_image(image)
    if palette is not None:
        if _vocabulary.as_int(colors) != 256 or method is not None:
            raise ValueError("palette= gives the colours: it takes neither colors nor method")
        if palette_choice is not None:
            raise ValueError("palette= gives the colours: it takes no palette_choice")
        _check_kmeans(kmeans, "palette= gives the colours as they are: leave kmeans out")
        indices, colours = remap_array(array, palette, dither=_QUANTIZE_DITHER if dither is None else dither,
                                       progress=progress, threads=threads)
    else:
        indices, colours = quantize_array(array, colors=colors, dither=dither, method=method,
                                          progress=progress, threads=threads, kmeans=kmeans,
                                          palette_choice=palette_choice)
    if array is image:
        return indices, colours
    return _pictures.image_of(indices, colours, image)


@overload
def remap(image: _Array, palette: _PaletteLike, dither: Any = ..., precision: int = ..., progress: _ProgressCallable = ...,
          threads: Optional[int] = ...) -> Tuple[_Array, _Array]:
    ...


@overload
def remap(image: Any, palette: _PaletteLike, dither: Any = ..., precision: int = ..., progress: _ProgressCallable = ...,
          threads: Optional[int] = ...) -> Any:
    ...


def remap(image, palette, dither=_REMAP_DITHER, precision=256, progress=None, threads=None):
    """remap_array() on a Pillow image; answers a "P" image with `palette`
    and image.info kept, as quantize() does.  A numpy array answers
    (indices, palette), as remap_array()."""
    array = image if isinstance(image, numpy.ndarray) else _pictures.array_of_image(image)
    indices, colours = remap_array(array, palette, dither=dither, precision=precision, progress=progress,
                                   threads=threads)
    if array is image:
        return indices, colours
    return _pictures.image_of(indices, colours, image)


def bmp_bytes(indices: _Array, palette: _PaletteLike, bits: Optional[int] = None,
              pixels_per_metre: Tuple[int, int] = (0, 0)) -> bytes:
    """The BMP file of an index array and its palette as the library's DIB
    entry points lay it out and `duviza reduce ... OUT.bmp` writes it for a
    --colors or --palette result: `bits` per pixel (default the smallest
    that holds the palette: 1, 4 or 8), rows bottom-up, each padded to four
    bytes, the colour table of the palette's colours.  The tool carries the
    input's resolution into its output; `pixels_per_metre` (x, y) is it."""
    # A BMP colour table has no alpha: a palette with alpha is refused.
    colours = _pictures.palette_colours(palette)
    bits = _vocabulary.as_int(bits)
    return _pictures.bmp_bytes(indices, colours, _depth_for(len(colours)) if bits is None else bits,
                               tuple(_vocabulary.as_int(v) for v in pixels_per_metre))
