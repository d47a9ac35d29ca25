"""The shared library through ctypes: loading it, its structures and calls.

The buffer entry points keep no state between requests and each request is
its own, so requests from several threads run at once: ctypes gives up the
interpreter lock for every foreign call, and nothing here serialises them.
Two things stay guarded:

- a progress callable that starts a request of its own is refused with an
  error: its request would run on a thread that already holds the outer
  request's engine jobs, whose number per thread is limited;
- `os.fork()` waits until no request of another thread is running (the
  child would otherwise inherit the library's locks in whatever state those
  threads left them, and hang for good at its first request), and no
  request starts while the fork is under way; the child starts afresh.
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


class _ForkGate:
    """Counts the requests in flight, so that a fork can wait for them."""

    def __init__(self):
        self.condition = threading.Condition(threading.Lock())
        self.running = 0
        self.forking = False

    def enter(self):
        with self.condition:
            while self.forking:
                self.condition.wait()
            self.running += 1

    def leave(self):
        with self.condition:
            self.running -= 1
            if self.running == 0:
                self.condition.notify_all()

    def before_fork(self):
        # Held from here until the fork is done, in the parent, so that no
        # request starts meanwhile.  A fork from inside a progress callable
        # waits for the others only: its own request is paused there.
        self.condition.acquire()
        self.forking = True
        own = 1 if getattr(_inside, "active", False) else 0
        while self.running > own:
            self.condition.wait()

    def after_fork_in_parent(self):
        self.forking = False
        self.condition.notify_all()
        self.condition.release()


_inside = threading.local()
_gate = _ForkGate()


def _after_fork_in_child():
    # The child has only the thread that forked: no other request runs in
    # it, and the parent's gate (held across the fork) is not its own.
    global _gate
    _gate = _ForkGate()
    if getattr(_inside, "active", False):
        _gate.running = 1


if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=lambda: _gate.before_fork(),
                        after_in_parent=lambda: _gate.after_fork_in_parent(),
                        after_in_child=_after_fork_in_child)


def call(function, *arguments):
    """Runs one library call, beside any other thread's; answers its status."""
    if getattr(_inside, "active", False):
        raise RuntimeError("duviza: a progress callable cannot start a request of its own")
    gate = _gate
    gate.enter()
    _inside.active = True
    try:
        return function(*arguments)
    finally:
        _inside.active = False
        gate.leave()


def _usable_processors():
    """The processors this process may run on: its CPU affinity where the
    system keeps one, else the machine's count."""
    if hasattr(os, "sched_getaffinity"):
        try:
            return max(1, len(os.sched_getaffinity(0)))
        except OSError:
            pass
    return max(1, os.cpu_count() or 1)


def _in_worker_process():
    """True in a process that multiprocessing started: the workers of a
    multiprocessing.Pool, of a concurrent.futures.ProcessPoolExecutor and of
    Dask's process-based clusters are such processes, started alongside
    others that share the same processors."""
    import multiprocessing
    try:
        return multiprocessing.parent_process() is not None
    except AttributeError:  # before Python 3.8
        return multiprocessing.current_process().name != "MainProcess"


def default_threads():
    """The thread count of a request that names none: 1 in a worker process
    of a pool (its siblings take the other processors), else the processors
    the process may run on, shared out among the requests of this process
    running at the moment (a request alone gets them all; eight threads'
    requests at once an eighth each, rather than eight times too many
    threads).  The count never changes a result's bytes."""
    if _in_worker_process():
        return 1
    others = _gate.running
    return max(1, min(_usable_processors(), 64) // (others + 1))
