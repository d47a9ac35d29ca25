"""The exceptions of a failed request, in the package's own words.

The library's texts are written for the dialogs of its Windows build (they
name the DLLs and the Cancel button, and the tool prints them with the
status in hexadecimal); a Python caller reads what went wrong in terms of
the call instead, with the status in decimal as `.status` holds it.  The
library's text stays at hand as `.library_text`, for a log or for matching
the tool's message.
"""

from __future__ import annotations

from . import _native, _tables

# What each status means for a caller of this package, by the status's
# name in the public header (the codes come from there, through _tables).
_WORDS = {
    "RDE_CANCELED": "the request was cancelled by its progress callable",
    "RDE_BAD_DIB": "the library refused the picture as malformed",
    "RDE_BAD_METHOD": "the library refused the request's method or palette",
    "RDE_NO_MEMORY": "there was not enough memory for the request",
    "RDE_NO_DIALOG": "the progress display could not be made",
    "RDE_BUSY": "the library's stack of caller palettes is full",
    "RDE_NOT_24BIT": "the request cannot take this picture's pixels "
                     "(a method with a fixed palette takes no translucent pixels)",
    "RDE_ENGINE_LOAD": "the library's colour-mapping engine could not be loaded",
    "RDE_ENGINE_ENTRY": "the library's colour-mapping engine lacks an entry point",
    "RDE_ENGINE_BUSY": "the colour-mapping engine is serving as many requests as it can",
    "RDE_WIDTH_LIMIT": "the picture is wider than the colour-mapping engine maps "
                       "(a palette chosen for the picture has no such limit)",
    "RDE_HEIGHT_LIMIT": "the picture is higher than the colour-mapping engine maps "
                        "(cut it into bands, or use a palette chosen for the picture)",
    "RDE_ENGINE_ERROR": "the colour-mapping engine reported an error",
    "RDE_ENGINE_INTERNAL": "the colour-mapping engine reported an internal error",
}
_BY_CODE = {_tables.STATUS_CODES[name]: words for name, words in _WORDS.items()
            if name in _tables.STATUS_CODES}


def status_text(status: int) -> str:
    """The library's own text for a status code (as the tool prints it)."""
    return _native.status_text(status)


def status_words(status: int) -> str:
    """What a status means for a caller of this package."""
    return _BY_CODE.get(status, "the library failed")


class DuvizaError(Exception):
    """A failure of the library.

    `status` is the library's status code (an int), `library_text` the
    library's own text for it; the message says what failed in the
    package's words, with the status in decimal::

        try:
            duviza.quantize_array(tall, method="standard-256")
        except duviza.DuvizaError as error:
            print(error.status, error)      # 68 the picture is higher ...
    """

    status: int
    library_text: str

    def __init__(self, status: int) -> None:
        self.status = status
        self.library_text = status_text(status)
        super().__init__("%s (library status %d)" % (status_words(status), status))


class Cancelled(DuvizaError):
    """The request was cancelled by its progress callable."""
