"""Builds the duviza package from the repository it lies in.

Two things come from the rest of the tree at build time, so that neither is
written twice:
  * duviza/_tables.py: the project version (project(VERSION) in the top
    CMakeLists.txt), the tool's method names with their codes
    (tool/methods.cc and the RDM_ codes of include/zadir32e.h), and the
    buffer flags, entry points and status codes of the public headers;
  * the shared library, bundled into the package when DUVIZA_LIBRARY_DIR
    names the folder holding libzadir32e.so.MAJOR (an installed prefix's
    lib/).  Without it the package loads the library the dynamic loader
    finds (an install under a system prefix, or LD_LIBRARY_PATH).

Why ctypes and not a C extension: the package then needs no compiler and
no Python headers at install time, it calls the very shared object that C
programs link, and ctypes gives up the interpreter lock for the duration
of every foreign call by itself.
"""

import os
import re
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def read(relative):
    path = os.path.join(ROOT, relative)
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as error:
        raise SystemExit(
            "duviza: the package is built inside the duviza source tree; "
            "cannot read %s (%s)" % (path, error.strerror))


def project_version():
    match = re.search(r"project\(duviza\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", read("CMakeLists.txt"))
    if not match:
        raise SystemExit("duviza: no project(duviza VERSION ...) in CMakeLists.txt")
    return match.group(1)


def defines(text, prefix):
    """The #define PREFIX_NAME value lines of a header, value as int."""
    found = {}
    for name, value in re.findall(r"^#define\s+(%s\w+)\s+(0[xX][0-9A-Fa-f]+|[0-9]+)\b" % prefix,
                                  text, re.M):
        found[name] = int(value, 0)
    return found


def tool_methods(codes):
    """(tool name, code, takes the caller's palette) of the tool's table."""
    text = read(os.path.join("tool", "methods.cc"))
    rows = re.findall(r'\{\s*(RDM_\w+)\s*,\s*"([^"]+)"\s*,\s*"RDM_\w+"\s*,[^{}]*?,\s*(true|false)\s*\}',
                      text, re.S)
    if not rows:
        raise SystemExit("duviza: no method table found in tool/methods.cc")
    methods = []
    for symbol, name, caller in rows:
        if symbol not in codes:
            raise SystemExit("duviza: tool/methods.cc names %s, which include/zadir32e.h lacks" % symbol)
        methods.append((name, codes[symbol], caller == "true"))
    return methods


def tables_source():
    version = project_version()
    public = read(os.path.join("include", "zadir32e.h"))
    buffers = read(os.path.join("include", "duviza_buffer.h"))
    lines = [
        "# Written by setup.py from the duviza source tree; edit the sources, not this file.",
        "VERSION = %r" % version,
        "LIBRARY_NAME = %r" % ("libzadir32e.so." + version.split(".")[0]),
        "# (tool name, MethodCode, needs the caller's palette), in the tool's order",
        "METHODS = %r" % (tuple(tool_methods(defines(public, "RDM_"))),),
        "BUFFER_FLAGS = %r" % (defines(buffers, "RDB_"),),
        "# The entry points duviza_buffer.h declares",
        "BUFFER_ENTRIES = %r" % (tuple(re.findall(r"\bWINAPI\s+(ZeDadava\w+)\s*\(", buffers)),),
        "STATUS_CODES = %r" % (defines(public, "RDE_"),),
        "",
    ]
    return "\n".join(lines)


class BuildPy(build_py):
    def run(self):
        super().run()
        package_dir = os.path.join(self.build_lib, "duviza")
        os.makedirs(package_dir, exist_ok=True)
        with open(os.path.join(package_dir, "_tables.py"), "w", encoding="utf-8") as f:
            f.write(tables_source())
        library_dir = os.environ.get("DUVIZA_LIBRARY_DIR")
        name = "libzadir32e.so." + project_version().split(".")[0]
        bundled = os.path.join(package_dir, name)
        # The build folder outlives a build: a library bundled by an earlier
        # one must not ride along in this one.
        if os.path.exists(bundled):
            os.remove(bundled)
        if library_dir:
            source = os.path.join(library_dir, name)
            if not os.path.isfile(source):
                raise SystemExit("duviza: DUVIZA_LIBRARY_DIR=%s holds no %s" % (library_dir, name))
            # The file itself, not the link to it.
            shutil.copyfile(os.path.realpath(source), bundled)


setup(
    name="duviza",
    version=project_version(),
    description="Colour reduction of pictures (Pillow images and numpy arrays) by the ZaDIR32E library",
    packages=["duviza"],
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"pillow": ["Pillow"]},
    cmdclass={"build_py": BuildPy},
    zip_safe=False,
)
