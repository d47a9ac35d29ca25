"""duviza: colour reduction of pictures by the ZaDIR32E library.

    import duviza
    from PIL import Image
    reduced = duviza.quantize(Image.open("photo.jpg").convert("RGB"), colors=64)
    reduced.save("photo-64.png")

The functions make the same library requests as the command-line tool
`duviza reduce` and give the same indices and colour table for the same
picture and options:

    quantize(image, colors=256)          --colors N (dithered, as the tool)
    quantize(image, method="cube-diffuse")  --method NAME
    remap(image, palette)                --palette FILE (nearest colours)

quantize() and remap() take and give Pillow images ("P" with its palette);
quantize_array() and remap_array() take an H x W x 3 uint8 array of RGB
pixels and give the H x W uint8 index array and the N x 3 uint8 palette
(H x W x 4 RGBA and an N x 4 palette with alpha, where ALPHA is true).

`progress`, where given, is called with the percentage done (0 to 100, only
growing, ending with 100 once the result is there); a true answer cancels
the request, which then raises Cancelled.
An exception raised by it cancels the request and is raised again to the
caller; so does Ctrl-C (KeyboardInterrupt), with or without a callable,
for a request made on the main thread.  Failures of the library raise DuvizaError with its status code and
its own text; bad arguments raise TypeError or ValueError before the
library is called.

Requests from several threads run at once, each its own: the interpreter
lock is released while the library works.  `threads` None (the default)
is one thread per processor the process may run on (os.sched_getaffinity),
shared out among the requests running at once in the process, and 1 inside
a worker process that multiprocessing started (a Pool's, a
ProcessPoolExecutor's, a Dask worker process), whose siblings share the
processors.  os.fork() waits for the requests of other threads to end, so
that the child is never left with the library half-way through one.
"""

from . import _native, _pictures, _tables

__all__ = ["quantize", "remap", "quantize_array", "remap_array", "bmp_bytes", "DuvizaError",
           "Cancelled", "METHODS", "DITHERS", "ALPHA", "status_text", "__version__"]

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

_RDE_OK = _tables.STATUS_CODES["RDE_OK"]
_RDE_CANCELED = _tables.STATUS_CODES["RDE_CANCELED"]


class DuvizaError(Exception):
    """A status of the library other than success; `status` is its code and
    the message "error 0031: " and the library's text for it."""

    def __init__(self, status):
        self.status = status
        super().__init__("error %04X: %s" % (status, status_text(status)))


class Cancelled(DuvizaError):
    """The request was cancelled by its progress callable."""


def status_text(status):
    """The library's text for a status code."""
    return _native.status_text(status)


def _raise_for(status, progress):
    if progress.error is not None:
        raise progress.error
    if status == _RDE_CANCELED:
        raise Cancelled(status)
    if status != _RDE_OK:
        raise DuvizaError(status)


def _check_colors(colors):
    if isinstance(colors, bool) or not isinstance(colors, int):
        raise TypeError("colors must be an int from 1 to 256, not %r" % (colors,))
    if not 1 <= colors <= 256:
        raise ValueError("colors must be 1 to 256, not %d" % colors)


def _check_dither(dither):
    if dither not in _DITHER_ENTRIES:
        raise ValueError("dither must be one of %s, not %r" % (", ".join(DITHERS), dither))
    return _DITHER_ENTRIES[dither]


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


def quantize_array(array, colors=256, dither=None, method=None, progress=None, threads=None):
    """Reduces an H x W x 3 uint8 RGB array; answers (indices, palette).

    Without `method`: a palette of at most `colors` (1 to 256) chosen for
    the picture, then every pixel mapped to it with error diffusion
    (dither="fs", what None stands for, as the tool's default; DITHERS lists
    the others) or to its nearest colour (dither="none").  With `method` (one of METHODS): that method of the
    library, which chooses its own colours: it takes no `dither` and no
    `colors` but the default.
    `threads`: None (one per processor the process may run on; 1 in a
    pool's worker process) or 1 to 64; 1 starts no thread.
    The result is the same for every count.
    """
    picture = _pictures.from_array(array)
    _allow_threads(picture, threads)
    if method is not None:
        if colors != 256 or dither is not None:
            raise ValueError("method=%r chooses its own colours: it takes neither colors nor dither" % (method,))
        if method not in METHODS:
            raise ValueError("unknown method %r (duviza.METHODS lists them)" % (method,))
        with _pictures.Progress(progress) as hook:
            result = _pictures.Result(picture)
            status = _native.call(_native.buffer_method, picture.buffer_ref(), result.ref(),
                                  _METHOD_CODES[method], hook.hook())
            _raise_for(status, hook)
            hook.finish()
            return result.indices(), result.palette()
    _check_colors(colors)
    mapping = _check_dither(_QUANTIZE_DITHER if dither is None else dither)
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


def remap_array(array, palette, dither=_REMAP_DITHER, precision=256, progress=None, threads=None):
    """Maps an H x W x 3 uint8 RGB array to `palette` (1 to 256 colours: an
    N x 3 array, a sequence of (r, g, b), a flat sequence of 3N values, or
    a Pillow "P" image); answers (indices, palette).  dither="none" (the
    default) gives each pixel its nearest colour, "fs" diffuses the error
    as the tool's --dither fs does.
    `precision` below 256 maps at 7 bits a channel, as the library does.
    `threads` as for quantize_array()."""
    picture = _pictures.from_array(array)
    _allow_threads(picture, threads)
    colours = _pictures.palette_colours(palette, alpha=picture.alpha)
    mapping = _check_dither(dither)
    if isinstance(precision, bool) or not isinstance(precision, int) or not 0 <= precision <= 65535:
        raise ValueError("precision must be an int from 0 to 65535, not %r" % (precision,))
    with _pictures.Progress(progress) as hook:
        return _map_to_palette(picture, _pictures.palette_record(colours), len(colours), mapping, precision,
                               hook)


def quantize(image, colors=256, dither=None, method=None, progress=None, threads=None):
    """quantize_array() on a Pillow image; answers a "P" image with the
    result's palette.  RGB images are taken as they are; "L", "1" and "P"
    images without transparency are made RGB first (nothing is lost)."""
    indices, palette = quantize_array(_pictures.array_of_image(image), colors=colors, dither=dither,
                                      method=method, progress=progress, threads=threads)
    return _pictures.image_of(indices, palette)


def remap(image, palette, dither=_REMAP_DITHER, precision=256, progress=None, threads=None):
    """remap_array() on a Pillow image; answers a "P" image with `palette`."""
    indices, colours = remap_array(_pictures.array_of_image(image), palette, dither=dither,
                                   precision=precision, progress=progress, threads=threads)
    return _pictures.image_of(indices, colours)


def bmp_bytes(indices, palette, bits=None, pixels_per_metre=(0, 0)):
    """The BMP file of an index array and its palette as the library's DIB
    entry points lay it out and `duviza reduce ... OUT.bmp` writes it for a
    --colors or --palette result: `bits` per pixel (default the smallest
    that holds the palette: 1, 4 or 8), rows bottom-up, each padded to four
    bytes, the colour table of the palette's colours.  The tool carries the
    input's resolution into its output; `pixels_per_metre` (x, y) is it."""
    # A BMP colour table has no alpha: a palette with alpha is refused.
    colours = _pictures.palette_colours(palette)
    return _pictures.bmp_bytes(indices, colours, _depth_for(len(colours)) if bits is None else bits,
                               pixels_per_metre)
