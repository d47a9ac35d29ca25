#!/usr/bin/env bash
# The Python package against an installed prefix, as a user meets it:
#   check-python.sh PREFIX WORKDIR
#   - installs ./python with Debian's python3 into a virtual environment
#     under WORKDIR that sees Debian's numpy, Pillow, pytest and Dask
#     (--system-site-packages; Debian's pip refuses to install into the
#     system itself), with no index and no build isolation, so nothing is
#     downloaded; the package bundles PREFIX/lib/libzadir32e.so.MAJOR;
#   - runs the package's tests (python/tests) against PREFIX/bin/duviza; no
#     tests collected is a failure;
#   - installs it with the library it builds itself (CMake) and runs the
#     tests again;
#   - builds the source archive and the wheel (python -m build
#     --no-isolation): the wheel is py3-none-linux_ARCH with the library
#     inside, the archive carries the library's sources; the wheel, the
#     archive (which builds its own library with CMake) and an editable
#     install of the unpacked archive each go into a fresh virtual
#     environment and pass the package's tests;
#   - installs it once more without the bundled library
#     (DUVIZA_LIBRARY_DIR=installed) and loads the prefix's through
#     LD_LIBRARY_PATH, and through the folder pkg-config names;
#   - runs examples/quantize_picture.py and examples/dask_reduce_folder.py
#     (a local Dask cluster of two worker processes on the loopback
#     interface, bounded in time) and compares them with the tool: the same
#     colour for every pixel, the same files byte for byte.
# Called by scripts/check-package.sh; runnable alone after
# `cmake --install build/native --prefix PREFIX`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
prefix=$(cd "$1" && pwd)
work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)
fail() { echo "check-python: $*" >&2; exit 1; }
step() { echo "check-python: $*"; }

# Debian's interpreter, whatever python3 comes first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || fail "no $python (apt-get install python3)"
major=$(sed -n 's/^project(duviza VERSION \([0-9]*\)\..*/\1/p' CMakeLists.txt)
[ -n "$major" ] || fail "no project version in CMakeLists.txt"
[ -f "$prefix/lib/libzadir32e.so.$major" ] || fail "$prefix holds no lib/libzadir32e.so.$major"

# install_package VENV [LIBRARY_DIR]
install_package() {
  rm -rf "$1"
  "$python" -m venv --system-site-packages "$1"
  # pip builds in the source folder; its build/ and egg-info/ are ignored
  # by git and left out of the package's own files.
  DUVIZA_LIBRARY_DIR=${2:-} "$1/bin/python" -m pip install --quiet --no-index --no-build-isolation \
    --no-cache-dir ./python >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "pip install ./python failed"; }
}

step "pip install ./python into a virtual environment, with the prefix's library bundled"
venv=$work/venv
install_package "$venv" "$prefix/lib"
site=$("$venv/bin/python" -c 'import duviza, os; print(os.path.dirname(duviza.__file__))')
[ -f "$site/libzadir32e.so.$major" ] || fail "the package does not bundle libzadir32e.so.$major"

# run_tests VENV LABEL: the package's tests against VENV's package, from
# outside the source tree.
run_tests() {
  local rc
  set +e
  (cd "$work" && DUVIZA_TOOL=$prefix/bin/duviza timeout 600 "$1/bin/python" -m pytest -q \
    -p no:cacheprovider "$root/python/tests")
  rc=$?
  set -e
  [ "$rc" -ne 5 ] || fail "$2: pytest collected no tests from python/tests"
  [ "$rc" -eq 0 ] || fail "$2: the package's tests failed (pytest exit $rc)"
}

step "the package's tests"
run_tests "$venv" "the package with the prefix's library"

step "pip install ./python with no library named: the package builds its own with CMake"
own=$work/venv-own
install_package "$own"
(cd "$work" && "$own/bin/python" -c 'import duviza, os, sys
sys.exit(not duviza._native.library_path.startswith(os.path.dirname(duviza.__file__) + os.sep))') ||
  fail "the package built with its own library does not load it from inside itself"
run_tests "$own" "the package with its own library"

version=$(sed -n 's/^project(duviza VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=$work/dist
step "python -m build --no-isolation: the source archive and a wheel for this platform"
rm -rf "$dist"
"$python" -m build --no-isolation --outdir "$dist" python >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "python -m build failed"; }
wheel=$dist/duviza-$version-py3-none-linux_$(uname -m).whl
sdist=$dist/duviza-$version.tar.gz
[ -f "$wheel" ] || fail "no $(basename "$wheel") (made: $(ls "$dist" | tr '\n' ' '))"
[ -f "$sdist" ] || fail "no $(basename "$sdist")"
"$python" - "$wheel" "$major" <<'PY' || fail "the wheel is not one for this platform with the library inside"
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
wheel = zipfile.ZipFile(sys.argv[1]).read(next(n for n in names if n.endswith(".dist-info/WHEEL"))).decode()
need = ["duviza/__init__.py", "duviza/_tables.py", "duviza/py.typed", "duviza/libzadir32e.so." + sys.argv[2]]
missing = [n for n in need if n not in names]
sys.exit(1 if missing or "Root-Is-Purelib: false" not in wheel or any(".data/" in n for n in names) else 0)
PY
top=duviza-$version
listing=$(tar -tzf "$sdist")
for f in "$top/pyproject.toml" "$top/README.md" "$top/duviza/_tables.py" "$top/duviza/py.typed" \
         "$top/tests/conftest.py" "$top/library/CMakeLists.txt" "$top/library/reduce/CMakeLists.txt" \
         "$top/library/include/zadir32e.h"; do
  grep -qx "$f" <<<"$listing" || fail "the source archive lacks $f"
done
! grep -qE "^$top/library/(tests|tool|bench|fuzz|samples)/" <<<"$listing" ||
  fail "the source archive carries more than the library's sources"
! grep -qE "^$top/duviza/(_built\.py|libzadir32e)" <<<"$listing" || fail "the source archive carries a build's files"

step "the wheel in a fresh virtual environment"
fresh=$work/venv-wheel
rm -rf "$fresh"
"$python" -m venv --system-site-packages "$fresh"
"$fresh/bin/python" -m pip install --quiet --no-index --no-cache-dir "$wheel" >"$work/pip.log" 2>&1 ||
  { cat "$work/pip.log" >&2; fail "pip install of the wheel failed"; }
run_tests "$fresh" "the wheel"

step "the source archive, away from the repository: builds its own library, installs, and passes"
rm -rf "$work/unpacked"
mkdir -p "$work/unpacked"
tar -C "$work/unpacked" -xzf "$sdist"
fresh=$work/venv-sdist
rm -rf "$fresh"
"$python" -m venv --system-site-packages "$fresh"
"$fresh/bin/python" -m pip install --quiet --no-index --no-build-isolation --no-cache-dir "$sdist" \
  >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "pip install of the source archive failed"; }
"$fresh/bin/python" -c 'import duviza, os, sys; sys.exit(not os.path.isfile(duviza._native.library_path))' ||
  fail "the package from the source archive does not bundle its library"
run_tests "$fresh" "the source archive"

step "an editable install of the unpacked source archive"
fresh=$work/venv-editable
rm -rf "$fresh"
"$python" -m venv --system-site-packages "$fresh"
"$fresh/bin/python" -m pip install --quiet --no-index --no-build-isolation --no-cache-dir \
  -e "$work/unpacked/$top" >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "pip install -e failed"; }
where=$(cd "$work" && "$fresh/bin/python" -c 'import duviza; print(duviza.__file__)')
[ "$where" = "$work/unpacked/$top/duviza/__init__.py" ] || fail "the editable install imports $where"
run_tests "$fresh" "the editable install"

step "the package without a bundled library finds the installed one through the loader"
plain=$work/venv-plain
install_package "$plain" installed
[ ! -e "$(cd "$work" && "$plain/bin/python" -c 'import importlib.util, os; print(os.path.dirname(importlib.util.find_spec("duviza").origin))')/libzadir32e.so.$major" ] ||
  fail "DUVIZA_LIBRARY_DIR=installed bundled a library"
loaded=$(cd "$work" && LD_LIBRARY_PATH=$prefix/lib "$plain/bin/python" -c \
  'import duviza._native as n; print(n.library_path)')
[ "$loaded" = "libzadir32e.so.$major" ] || fail "the unbundled package loaded \"$loaded\""
(cd "$work" && ! "$plain/bin/python" -c 'import duviza' 2>/dev/null) ||
  fail "the unbundled package imported with no library to load"

step "the package without a bundled library finds the installed one through pkg-config"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig install_package "$plain" installed
loaded=$(cd "$work" && "$plain/bin/python" -c 'import duviza._native as n; print(n.library_path)')
[ "$loaded" = "$prefix/lib/libzadir32e.so.$major" ] ||
  fail "the package built with pkg-config finding the prefix loaded \"$loaded\""

sample=$root/samples/chelsea_451x300.bmp
step "examples/quantize_picture.py gives the tool's picture"
rm -f "$work/example.png" "$work/tool.png"
"$venv/bin/python" examples/quantize_picture.py "$sample" "$work/example.png" 48 2>/dev/null >/dev/null
"$prefix/bin/duviza" reduce "$sample" "$work/tool.png" --colors 48 --quiet
"$venv/bin/python" - "$work/example.png" "$work/tool.png" <<'PY' || fail "examples/quantize_picture.py differs from duviza reduce --colors 48"
import sys
import numpy
from PIL import Image
a, b = (Image.open(p) for p in sys.argv[1:3])
# The same colour for every pixel (the tool's PNG writer keeps only the
# entries in use, in an order of its own; Pillow writes the package's).
ok = (a.mode == b.mode == "P" and
      numpy.array_equal(numpy.asarray(a.convert("RGBA")), numpy.asarray(b.convert("RGBA"))))
sys.exit(0 if ok else 1)
PY

step "examples/dask_reduce_folder.py on a local cluster of two worker processes gives the tool's files"
rm -rf "$work/dask-in" "$work/dask-out" "$work/tool-out"
mkdir -p "$work/dask-in"
cp "$root"/samples/*.bmp "$work/dask-in/"
(cd "$work" && timeout 300 "$venv/bin/python" "$root/examples/dask_reduce_folder.py" \
  "$work/dask-in" "$work/dask-out" --colors 64 --workers 2 --timeout 240 >/dev/null) ||
  fail "the Dask example failed or took more than 300 s"
mkdir -p "$work/tool-out"
"$prefix/bin/duviza" reduce "$work"/dask-in/*.bmp -o "$work/tool-out" --colors 64 --quiet
for f in "$work"/dask-in/*.bmp; do
  name=$(basename "$f")
  cmp -s "$work/tool-out/$name" "$work/dask-out/$name" ||
    fail "the Dask example's $name differs from duviza reduce's"
done
[ "$(ls "$work/dask-out" | wc -l)" -eq "$(ls "$work/dask-in" | wc -l)" ] ||
  fail "the Dask example left other files than its outputs"
step "the Python package passed"
