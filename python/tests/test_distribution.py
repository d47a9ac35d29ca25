"""The package as installed: its version is the library's, its metadata
is whole, it carries its type hints, and a copy that was never built says
so on import."""

import doctest
import importlib.metadata
import os
import shutil
import subprocess
import sys

import duviza
from helpers import run_tool

PACKAGE_DIR = os.path.dirname(os.path.abspath(duviza.__file__))


def test_the_version_is_the_tools_and_the_installed_distributions(tool):
    done = run_tool(tool, "--version")
    assert done.returncode == 0
    assert done.stdout.strip() == "duviza %s" % duviza.__version__
    assert importlib.metadata.version("duviza") == duviza.__version__


def test_the_metadata_names_python_the_licence_and_the_readme():
    metadata = importlib.metadata.metadata("duviza")
    assert metadata["Requires-Python"] == ">=3.9"
    assert metadata["License"]
    assert metadata["Description-Content-Type"] == "text/markdown"
    assert "Beside Pillow's `Image.quantize`" in metadata.get_payload()
    assert any(r.startswith("numpy") for r in importlib.metadata.requires("duviza"))


def test_the_type_hints_are_marked_as_shipped():
    assert os.path.isfile(os.path.join(PACKAGE_DIR, "py.typed"))
    assert duviza.quantize_array.__annotations__["return"]


def test_the_docstrings_examples_hold():
    results = doctest.testmod(duviza, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert results.failed == 0 and results.attempted


def test_a_bundled_library_is_the_one_loaded():
    bundled = os.path.join(PACKAGE_DIR, duviza._tables.LIBRARY_NAME)
    if os.path.isfile(bundled) and not os.environ.get("DUVIZA_LIBRARY"):
        assert duviza._native.library_path == bundled


def test_a_copy_never_built_says_so_on_import(tmp_path):
    # The sources alone, as a checkout on sys.path gives them.
    copy = tmp_path / "duviza"
    copy.mkdir()
    for name in os.listdir(PACKAGE_DIR):
        if name.endswith(".py") and name not in ("_tables.py", "_built.py"):
            shutil.copyfile(os.path.join(PACKAGE_DIR, name), str(copy / name))
    # -S: no site-packages, whose editable install's finder would serve
    # the missing modules from its own folder (the check comes before
    # numpy is needed).
    done = subprocess.run([sys.executable, "-S", "-c", "import duviza"], cwd=str(tmp_path), capture_output=True,
                          text=True, timeout=60)
    assert done.returncode != 0
    assert "was not built" in done.stderr and "pip install ./python" in done.stderr
    assert "circular import" not in done.stderr
