"""The shared library through ctypes: loading it, its structures and calls.

The library keeps process-wide state and serves one request at a time, so
every call goes through `call()`, which holds one lock for the request:
other Python threads run meanwhile (ctypes gives up the interpreter lock
for the foreign call), but a second request waits for the first.  A
progress callable that starts a request of its own would wait on itself;
that is refused with an error instead.
"""

import ctypes
import os
import threading

from . import _built, _tables

BYTE = ctypes.c_uint8
WORD = ctypes.c_uint16
DWORD = ctypes.c_uint32
LONG = ctypes.c_int32
ULONG = ctypes.c_uint32
LONG_PTR = ctypes.c_ssize_t
SIZE_T = ctypes.c_size_t


class RGBQUAD(ctypes.Structure):
    _fields_ = [("rgbBlue", BYTE), ("rgbGreen", BYTE), ("rgbRed", BYTE), ("rgbReserved", BYTE)]


class ReductBuffer(ctypes.Structure):
    _fields_ = [("pixels", ctypes.c_void_p), ("width", DWORD), ("height", DWORD),
                ("stride", SIZE_T), ("flags", DWORD)]


class ReductIndexBuffer(ctypes.Structure):
    _fields_ = [("indices", ctypes.c_void_p), ("stride", SIZE_T), ("colors", ctypes.POINTER(RGBQUAD)),
                ("colors_capacity", DWORD), ("bits_per_pixel", DWORD), ("colors_used", DWORD),
                ("colors_important", DWORD)]


# WINAPI is the plain C convention natively.
ReductProgressProc = ctypes.CFUNCTYPE(LONG, LONG_PTR, LONG, LONG, ULONG)


class ReductCallback(ctypes.Structure):
    _fields_ = [("user", LONG_PTR), ("proc", ReductProgressProc)]


def palette_record(count):
    """A ReductPalette of `count` entries: a LONG count, then the RGBQUADs."""

    class Record(ctypes.Structure):
        _fields_ = [("count", LONG), ("entries", RGBQUAD * max(count, 1))]

    record = Record()
    record.count = count
    return record


def _candidates():
    """Where the library is looked for, in order."""
    named = os.environ.get("DUVIZA_LIBRARY")
    if named:
        return [named]
    bundled = os.path.join(os.path.dirname(os.path.abspath(__file__)), _tables.LIBRARY_NAME)
    found = [bundled] if os.path.isfile(bundled) else []
    # Built against an installed library: the folder pkg-config named then.
    if _built.LIBRARY_DIR:
        installed = os.path.join(_built.LIBRARY_DIR, _tables.LIBRARY_NAME)
        if os.path.isfile(installed):
            found.append(installed)
    # The dynamic loader's own search (ld.so.cache, LD_LIBRARY_PATH, ...).
    found.append(_tables.LIBRARY_NAME)
    return found


def _load():
    errors = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            errors.append("%s: %s" % (candidate, error))
    raise ImportError("duviza: cannot load the shared library %s (%s); install duviza's library "
                      "(cmake --install) where the loader finds it, set DUVIZA_LIBRARY to its path, or "
                      "install the package built with its own library (the default of pip install)"
                      % (_tables.LIBRARY_NAME, "; ".join(errors)))


library = _load()
library_path = getattr(library, "_name", _tables.LIBRARY_NAME)


def _declare(name, argtypes):
    function = getattr(library, name)
    function.restype = WORD
    function.argtypes = argtypes
    return function


_hook = ctypes.POINTER(ReductCallback)
_buffer = ctypes.POINTER(ReductBuffer)
_result = ctypes.POINTER(ReductIndexBuffer)
buffer_method = _declare("ZeDadavaBuffer_CB", [_buffer, _result, BYTE, _hook])
buffer_free_palette = _declare("ZeDadavaBufferFreePalette_CB",
                               [_buffer, _result, WORD, ctypes.c_void_p, WORD, _hook])
buffer_free_palette_diffuse = _declare("ZeDadavaBufferFreePaletteDiffuse_CB",
                                       [_buffer, _result, WORD, ctypes.c_void_p, WORD, _hook])
buffer_optimal_palette = _declare("ZeDadavaBufferOptimalPalette_CB",
                                  [_buffer, WORD, ctypes.c_void_p, _hook])
# The limited, selective diffusion, in a library that has it.
buffer_free_palette_dither = (
    _declare("ZeDadavaBufferFreePaletteDither_CB", [_buffer, _result, WORD, ctypes.c_void_p, WORD, WORD, _hook])
    if "ZeDadavaBufferFreePaletteDither_CB" in _tables.BUFFER_ENTRIES else None)

library.LoadStringA.restype = ctypes.c_int
library.LoadStringA.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_char_p, ctypes.c_int]

UNDEFINED_ERROR_TEXT_ID = 65535


def status_text(status):
    """The library's own text for `status` from its string table, line feeds
    as blanks; its "undefined error" text for a status the table lacks."""
    text = ctypes.create_string_buffer(1024)
    if library.LoadStringA(None, status, text, len(text)) == 0:
        library.LoadStringA(None, UNDEFINED_ERROR_TEXT_ID, text, len(text))
    return text.value.decode("latin-1").replace("\r", " ").replace("\n", " ")


_lock = threading.Lock()
_inside = threading.local()


def call(function, *arguments):
    """Runs one library call under the request lock; answers its status."""
    if getattr(_inside, "active", False):
        raise RuntimeError("duviza: a progress callable cannot start a request of its own")
    with _lock:
        _inside.active = True
        try:
            return function(*arguments)
        finally:
            _inside.active = False
