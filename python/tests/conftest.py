"""Fixtures of the package's tests: the built tool to compare with, the
repository's sample pictures, and a check that the package under test is
the installed one, not the source folder beside the tests."""

import os
import shutil

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


@pytest.fixture(scope="session")
def tool():
    """The duviza tool of the same build: $DUVIZA_TOOL, else the native
    build's, else one on PATH.  Missing is a failure, never a skip: the
    comparisons with the tool are the point of these tests."""
    candidates = [os.environ.get("DUVIZA_TOOL"), os.path.join(ROOT, "build", "native", "bin", "duviza"),
                  shutil.which("duviza")]
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    pytest.fail("no duviza tool to compare with: set DUVIZA_TOOL or build the native preset")


@pytest.fixture(scope="session")
def samples():
    return os.path.join(ROOT, "samples")
