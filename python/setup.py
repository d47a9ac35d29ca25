"""Builds the duviza package, from the repository or from its source archive.

The metadata is in pyproject.toml; this file adds what a static file cannot:

  * the version, the project's own (project(VERSION) in the top
    CMakeLists.txt);
  * duviza/_tables.py: the version, the tool's method names with their
    codes (tool/methods.cc and the RDM_ codes of include/zadir32e.h), and
    the buffer flags, entry points and status codes of the public headers;
  * the shared library libzadir32e.so.MAJOR inside the package, which makes
    the wheel one for this platform (py3-none-linux_x86_64 on x86-64 Linux).

Where the library comes from (at build time, by environment):
  * by default it is built with CMake from the library's sources: the
    repository around this folder, or the copy under library/ that the
    source archive carries (cmake, a C++17 compiler and make or ninja are
    needed; CMAKE_BUILD_PARALLEL_LEVEL sets the jobs, else at most 6);
  * DUVIZA_LIBRARY_DIR=DIR bundles DIR/libzadir32e.so.MAJOR (an installed
    prefix's lib/) instead of building one;
  * DUVIZA_LIBRARY_DIR=installed bundles nothing: the package then loads
    the installed library, from the folder pkg-config names for
    duviza-shared at build time (PKG_CONFIG_PATH as ever), else wherever
    the dynamic loader finds it.  That wheel holds no native code and is
    tagged py3-none-any.

The source archive (python -m build --sdist) carries the library's sources
under library/ and a ready duviza/_tables.py, so that it builds away from
the repository.

Why ctypes and not a C extension: the package then needs no Python headers
at install time, it calls the very shared object that C programs link, and
ctypes gives up the interpreter lock for the duration of every foreign call
by itself.
"""

import os
import re
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # pragma: no cover - setuptools builds no wheel without it either
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(HERE)
CARRIED = os.path.join(HERE, "library")

# The library's folders that the top CMakeLists.txt builds but the shared
# library does not need: they stay out of the source archive (the top
# CMakeLists.txt adds each only where it exists or is asked for).
NOT_CARRIED = {"tests", "bench", "fuzz", "formats", "tool"}


def source_root():
    """The library's sources: the source archive's own copy, else the
    repository around this folder (an archive unpacked inside a checkout
    builds what it carries)."""
    for root in (CARRIED, REPOSITORY):
        if os.path.isfile(os.path.join(root, "CMakeLists.txt")) and os.path.isdir(os.path.join(root, "reduce")):
            return root
    raise SystemExit("duviza: no library sources: build the package inside the duviza source tree, "
                     "or from its source archive (which carries them under library/)")


def in_repository():
    return source_root() == REPOSITORY


def read(relative):
    path = os.path.join(source_root(), relative)
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as error:
        raise SystemExit("duviza: cannot read %s (%s)" % (path, error.strerror))


def project_version():
    match = re.search(r"project\(duviza\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", read("CMakeLists.txt"))
    if not match:
        raise SystemExit("duviza: no project(duviza VERSION ...) in CMakeLists.txt")
    return match.group(1)


def library_name():
    return "libzadir32e.so." + project_version().split(".")[0]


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
        "LIBRARY_NAME = %r" % library_name(),
        "# (tool name, MethodCode, needs the caller's palette), in the tool's order",
        "METHODS = %r" % (tuple(tool_methods(defines(public, "RDM_"))),),
        "BUFFER_FLAGS = %r" % (defines(buffers, "RDB_"),),
        "# The entry points duviza_buffer.h declares",
        "BUFFER_ENTRIES = %r" % (tuple(re.findall(r"\bWINAPI\s+(ZeDadava\w+)\s*\(", buffers)),),
        "STATUS_CODES = %r" % (defines(public, "RDE_"),),
        "",
    ]
    return "\n".join(lines)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def tables_into(package_dir):
    """duviza/_tables.py in `package_dir`: made from the repository's
    sources, or the one the source archive carries (its tool/ stays out)."""
    target = os.path.join(package_dir, "_tables.py")
    if in_repository():
        write(target, tables_source())
        return
    carried = os.path.join(HERE, "duviza", "_tables.py")
    if not os.path.isfile(carried):
        raise SystemExit("duviza: the source archive lacks duviza/_tables.py")
    if os.path.abspath(carried) != os.path.abspath(target):
        shutil.copyfile(carried, target)


def build_jobs():
    """At most six jobs unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise: the
    build machines are shared."""
    return os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))


def build_library(build_dir):
    """libzadir32e.so.MAJOR built by CMake from the sources; answers its path."""
    if shutil.which("cmake") is None:
        raise SystemExit("duviza: building the library needs cmake (apt-get install cmake g++), or set "
                         "DUVIZA_LIBRARY_DIR to an installed prefix's lib/ (or to 'installed')")
    configure = ["cmake", "-S", source_root(), "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DDUVIZA_BENCHMARKS=OFF"]
    if shutil.which("ninja") and not os.path.isfile(os.path.join(build_dir, "CMakeCache.txt")):
        configure += ["-G", "Ninja"]
    subprocess.check_call(configure)
    subprocess.check_call(["cmake", "--build", build_dir, "--target", "zadir32e_shared",
                           "--parallel", build_jobs()])
    built = os.path.join(build_dir, "bin", library_name())
    if not os.path.isfile(built):
        raise SystemExit("duviza: the CMake build made no %s" % built)
    return built


def installed_library_dir():
    """The installed library's folder as pkg-config names it, or None."""
    if shutil.which("pkg-config") is None:
        return None
    try:
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "duviza-shared"], capture_output=True,
                                text=True, check=True).stdout.strip()
    except subprocess.CalledProcessError:
        return None
    # A relocatable .pc names its folder from its own (${pcfiledir}/../..).
    libdir = os.path.normpath(libdir) if libdir else ""
    return libdir if libdir and os.path.isfile(os.path.join(libdir, library_name())) else None


def library_choice():
    """("build", None), ("bundle", DIR) or ("installed", None)."""
    chosen = os.environ.get("DUVIZA_LIBRARY_DIR")
    if not chosen:
        return "build", None
    if chosen == "installed":
        return "installed", None
    return "bundle", chosen


class BuildPy(build_py):
    """Adds the generated modules and the library to the package; in an
    editable install they go into the source folder itself, which is what
    the interpreter imports there."""

    def run(self):
        super().run()
        if getattr(self, "editable_mode", False):
            package_dir = os.path.join(HERE, "duviza")
        else:
            package_dir = os.path.join(self.build_lib, "duviza")
        os.makedirs(package_dir, exist_ok=True)
        tables_into(package_dir)
        bundled = os.path.join(package_dir, library_name())
        # A build folder outlives a build: a library bundled by an earlier
        # one must not ride along in this one.
        if os.path.exists(bundled):
            os.remove(bundled)
        kind, where = library_choice()
        library_dir = None
        if kind == "build":
            build_temp = self.get_finalized_command("build").build_temp
            source = build_library(os.path.abspath(os.path.join(build_temp, "zadir32e")))
        elif kind == "bundle":
            source = os.path.join(where, library_name())
            if not os.path.isfile(source):
                raise SystemExit("duviza: DUVIZA_LIBRARY_DIR=%s holds no %s" % (where, library_name()))
        else:
            source = None
            library_dir = installed_library_dir()
        if source is not None:
            # The file itself, not the link to it.
            shutil.copyfile(os.path.realpath(source), bundled)
        write(os.path.join(package_dir, "_built.py"),
              "# Written by setup.py when the package was built.\n"
              "# The installed library's folder pkg-config named, where none is bundled.\n"
              "LIBRARY_DIR = %r\n" % (library_dir,))


class Sdist(sdist):
    """The source archive: the package, its tests and readme (MANIFEST.in),
    a ready duviza/_tables.py and the library's sources under library/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        if not in_repository():
            # An archive remade from an archive: its library/ came in above.
            return
        # The release tree's files may be hard links to the sources: the
        # link goes, then the file is written anew.
        tables = os.path.join(base_dir, "duviza", "_tables.py")
        if os.path.exists(tables):
            os.remove(tables)
        write(tables, tables_source())
        library = os.path.join(base_dir, "library")
        if os.path.exists(library):
            shutil.rmtree(library)
        os.makedirs(library)
        shutil.copyfile(os.path.join(REPOSITORY, "CMakeLists.txt"), os.path.join(library, "CMakeLists.txt"))
        for folder in carried_folders():
            shutil.copytree(os.path.join(REPOSITORY, folder), os.path.join(library, folder),
                            ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))


def carried_folders():
    """The folders the top CMakeLists.txt adds or includes, less those the
    shared library does not need: the one list of what it is built from."""
    text = read("CMakeLists.txt")
    folders = ["cmake"]
    for name in re.findall(r"^\s*add_subdirectory\((\w+)\)", text, re.M):
        if name not in NOT_CARRIED and name not in folders:
            folders.append(name)
    return folders


commands = {"build_py": BuildPy, "sdist": Sdist}



class BinaryDistribution(Distribution):
    """A package that bundles the library holds native code: its files go to
    the platform's library folder, and its wheel is one for the platform."""

    def has_ext_modules(self):
        return library_choice()[0] != "installed"


if bdist_wheel is not None:
    class BdistWheel(bdist_wheel):
        """The Python code runs on any Python 3 and calls the library through
        ctypes, so a wheel that bundles the library is py3-none-PLATFORM
        (py3-none-linux_x86_64 on x86-64 Linux), one without py3-none-any."""

        def get_tag(self):
            if self.root_is_pure:
                return super().get_tag()
            _python, _abi, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = BdistWheel


setup(
    version=project_version(),
    packages=["duviza"],
    package_data={"duviza": ["py.typed"]},
    cmdclass=commands,
    distclass=BinaryDistribution,
    zip_safe=False,
)
