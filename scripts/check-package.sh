#!/usr/bin/env bash
# Checks the release as a user meets it:
#   - the README's examples are examples/reduce_pixel.c and
#     examples/reduce_buffer.c;
#   - `cmake --install build/native` into a temporary prefix gives the files
#     the README promises: the headers as <duviza/...> and nothing named
#     after a Windows header, libzadir32e.so with its SONAME, exporting the
#     public entry points and nothing else; the examples build against it
#     with a C-only CMake project (find_package) and with pkg-config, each
#     linked statically and against the shared library, and run;
#   - the Python package installs from ./python against that prefix and
#     passes its tests, and the Python and Dask examples give the tool's
#     results (scripts/check-python.sh);
#   - the Linux tarball holds exactly what the install step installs, and the
#     example builds and runs against it unpacked elsewhere (the package
#     finds its prefix from where it lies);
#   - the Windows zip, unpacked: for each of win32/ and win64/ it holds,
#     duviza.exe --version prints the version, one reduction under Wine gives
#     the same bytes as the installed native tool, and the examples built
#     with mingw against the zip's headers and import library run;
#   - SHA256SUMS matches the archives.
# Runs scripts/package.sh first, which builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/package.sh
out=$root/build/package
version=$(sed -n 's/^#define ZADIR32E_VERSION_STRING "\(.*\)"$/\1/p' build/native/generated/include/zadir32e_version.h)
linux=duviza-$version-linux-$(uname -m)
windows=duviza-$version-windows

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
step() { echo "check-package: $*"; }

step "SHA256SUMS"
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the archives"

# readme_example N: the Nth C block of the README's "Installing" section.
readme_example() {
  awk -v want="$1" '/^## / {on = /^## Installing/} on && /^```c$/ {n++; code = n == want; next}
    code && /^```$/ {code = 0; next} code' README.md
}
for n in 1 2; do
  example=$([ "$n" = 1 ] && echo reduce_pixel || echo reduce_buffer)
  step "the README's example $n is examples/$example.c"
  readme_example "$n" >"$tmp/readme_example.c"
  cmp -s "$tmp/readme_example.c" "examples/$example.c" ||
    fail "example $n under \"Installing\" in README.md differs from examples/$example.c"
done

expected_line="ZaDIR32E $version: status 0000"
# The buffer example's top-left pixel is pure red, one of the standard
# palette's colours, so the nearest entry is red itself.
expected_buffer_line="ZaDIR32E $version: 256 colours, top-left 255 0 0"

# check_example_run LABEL KIND PROGRAM: runs an example built against the
# prefix and checks its line; KIND "shared" must load libzadir32e.so, KIND
# "static" must not.
check_example_run() {
  local label=$1 kind=$2 program=$3 line expected=$expected_line
  case "$program" in *reduce_buffer*) expected=$expected_buffer_line ;; esac
  line=$("$program")
  [ "$line" = "$expected" ] || fail "$label: $(basename "$program") printed \"$line\""
  if [ "$kind" = shared ]; then
    readelf -d "$program" | grep -q "NEEDED.*\[libzadir32e\.so\.$major\]" ||
      fail "$label: $(basename "$program") does not load libzadir32e.so.$major"
  else
    ! readelf -d "$program" | grep -q "libzadir32e" ||
      fail "$label: $(basename "$program") loads libzadir32e.so though linked statically"
  fi
}

# build_example PREFIX LABEL: the examples against PREFIX, both ways, each
# statically and against the shared library.
build_example() {
  local prefix=$1 label=$2 example pc kind
  step "$label: examples with CMake (a C-only project), static and shared"
  cmake -S examples -B "$tmp/example-$label" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$tmp/example-$label" >/dev/null
  for example in reduce_pixel reduce_buffer; do
    check_example_run "$label, CMake" static "$tmp/example-$label/$example"
    check_example_run "$label, CMake" shared "$tmp/example-$label/${example}_shared"
  done
  for pc in duviza duviza-shared; do
    kind=$([ "$pc" = duviza ] && echo static || echo shared)
    step "$label: examples with pkg-config $pc"
    for example in reduce_pixel reduce_buffer; do
      # -Werror: the public headers compile warning-free as C for a caller too.
      # shellcheck disable=SC2046
      cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$tmp/$example-$label-$pc" "examples/$example.c" \
        $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs "$pc")
      check_example_run "$label, pkg-config $pc" "$kind" "$tmp/$example-$label-$pc"
    done
    [ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion "$pc")" = "$version" ] ||
      fail "$label: $pc.pc is not version $version"
  done
}

step "install into a temporary prefix"
prefix=$tmp/prefix
cmake --install build/native --prefix "$prefix" >/dev/null
major=${version%%.*}
for f in bin/duviza share/man/man1/duviza.1 lib/pkgconfig/duviza.pc lib/pkgconfig/duviza-shared.pc \
         lib/cmake/duviza/duvizaConfig.cmake lib/cmake/duviza/duvizaConfigVersion.cmake \
         include/duviza/zadir32e.h include/duviza/zadir32e_version.h include/duviza/duviza_buffer.h \
         include/duviza/zadir32e_platform.h include/duviza/tova32.h \
         "lib/libzadir32e.so.$version"; do
  [ -f "$prefix/$f" ] || fail "the install step does not install $f"
done
for f in "lib/libzadir32e.so.$major" lib/libzadir32e.so; do
  [ -L "$prefix/$f" ] || fail "the install step does not install the link $f"
done
step "the installed headers: each compiles alone as <duviza/...>, none is named after a Windows header"
[ -z "$(find "$prefix/include" -name 'win32*' -o -name 'windows*')" ] ||
  fail "a header named after a Windows header is installed: $(find "$prefix/include" -name 'win32*')"
[ ! -e "$prefix/include/duviza/include" ] || fail "the headers are installed under include/duviza/include"
for h in "$prefix"/include/duviza/*.h; do
  printf '#include <duviza/%s>\nint main(void) { return 0; }\n' "$(basename "$h")" |
    cc -std=c99 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$prefix/include" -x c - ||
    fail "<duviza/$(basename "$h")> does not compile alone"
done
step "the shared library: SONAME, its dependencies, only the public symbols"
so=$prefix/lib/libzadir32e.so.$version
readelf -d "$so" | grep -q "SONAME.*\[libzadir32e\.so\.$major\]" ||
  fail "libzadir32e.so has no SONAME libzadir32e.so.$major"
readelf -d "$so" | grep -q "NEEDED.*\[libstdc++" || fail "libzadir32e.so does not name the C++ runtime"
# Every defined dynamic symbol but the version node itself, against the one
# list the build made from the export lists.
exported=$(nm -D --defined-only "$so" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | LC_ALL=C sort)
expected_exports=$(LC_ALL=C sort build/native/generated/zadir32e_shared_exports.txt)
[ -n "$expected_exports" ] || fail "no export list in build/native/generated"
[ "$exported" = "$expected_exports" ] ||
  fail "libzadir32e.so exports other symbols than the export lists name: $(diff <(echo "$expected_exports") <(echo "$exported") | grep '^[<>]' | head -20 | tr '\n' ' ')"
[ -z "$(nm -D --defined-only "$so" | awk '$2 != "A" && $3 !~ /@@DUVIZA_'"$major"'$/')" ] ||
  fail "libzadir32e.so exports a symbol outside the version node DUVIZA_$major"
ls "$prefix"/lib/*.a >/dev/null 2>&1 || fail "the install step installs no static library"
[ "$("$prefix/bin/duviza" --version)" = "duviza $version" ] || fail "the installed duviza is not version $version"
grep -q "^\.TH .*\"duviza $version\"" "$prefix/share/man/man1/duviza.1" ||
  fail "the installed manual page does not name version $version"
build_example "$prefix" installed
bash scripts/check-python.sh "$prefix" "$tmp/python"

step "the tarball is the install tree"
mkdir -p "$tmp/untar"
tar -C "$tmp/untar" -xzf "$out/$linux.tar.gz"
diff <(cd "$prefix" && find . | LC_ALL=C sort) <(cd "$tmp/untar/$linux" && find . | LC_ALL=C sort) ||
  fail "$linux.tar.gz does not hold what the install step installs"
diff -r "$prefix" "$tmp/untar/$linux" >/dev/null || fail "$linux.tar.gz differs from the install tree"
build_example "$tmp/untar/$linux" tarball

step "the zip"
mkdir -p "$tmp/unzip"
unzip -q "$out/$windows.zip" -d "$tmp/unzip"
zip_root=$tmp/unzip/$windows
for f in include/zadir32e.h include/zadir32e_version.h include/duviza_buffer.h include/tova32.h \
         README-DLL.txt CHANGELOG.md; do
  [ -f "$zip_root/$f" ] || fail "the zip has no $f"
done
grep -q "ZeDadavaDIB_CB" "$zip_root/README-DLL.txt" || fail "README-DLL.txt is not the README's DLL section"
grep -q "ZeDadavaBuffer_CB" "$zip_root/README-DLL.txt" || fail "README-DLL.txt does not describe the buffer entry points"

# The same request, natively, for the Windows tools to match.
sample=samples/rose.bmp
"$prefix/bin/duviza" reduce "$sample" "$tmp/native.bmp" --method cube-diffuse --quiet

checked=0
for arch in win32 win64; do
  dir=$zip_root/$arch
  if [ ! -d "$dir" ]; then
    [ "$arch" = win64 ] && { step "the zip has no win64/ (no win64 build on this tree): skipped"; continue; }
    fail "the zip has no $arch/"
  fi
  for f in ZaDIR32E.dll TOVA32.DLL duviza.exe libZaDIR32E.dll.a libtova32.a; do
    [ -f "$dir/$f" ] || fail "the zip has no $arch/$f"
  done
  if [ "$arch" = win32 ]; then
    cc_win=i686-w64-mingw32-gcc-posix
    # The win32 build's own prefix, made on first use under its lock.
    run() { DUVIZA_WINEPREFIX=$root/build/win32/wineprefix bash "$root/cmake/wine-run.sh" "$@"; }
  else
    cc_win=x86_64-w64-mingw32-gcc-posix
    run() {
      WINEPREFIX=$out/wineprefix-win64 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
        /usr/lib/wine/wine64 "$@"
    }
    if [ ! -f "$out/wineprefix-win64/.duviza-ready" ]; then
      mkdir -p "$out/wineprefix-win64"
      WINEPREFIX=$out/wineprefix-win64 WINEDEBUG=-all /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
      WINEPREFIX=$out/wineprefix-win64 wineserver -w || true
      touch "$out/wineprefix-win64/.duviza-ready"
    fi
  fi

  step "$arch: duviza.exe --version"
  line=$(run "$dir/duviza.exe" --version | tr -d '\r')
  [ "$line" = "duviza $version" ] || fail "$arch: duviza.exe --version printed \"$line\""

  step "$arch: one reduction, the native tool's bytes"
  cp "$sample" "$tmp/$arch-in.bmp"
  (cd "$tmp" && run "$dir/duviza.exe" reduce "$arch-in.bmp" "$arch-out.bmp" --method cube-diffuse --quiet)
  cmp -s "$tmp/native.bmp" "$tmp/$arch-out.bmp" ||
    fail "$arch: duviza.exe from the zip does not give the native tool's bytes"

  step "$arch: the examples against the zip's headers and import library"
  mkdir -p "$tmp/$arch-example"
  cp "$dir/ZaDIR32E.dll" "$dir/TOVA32.DLL" "$tmp/$arch-example/"
  # The examples name the headers <duviza/...>, as installed; the zip keeps
  # them flat, so they are reached through a folder of that name.
  mkdir -p "$tmp/$arch-headers"
  ln -sfn "$zip_root/include" "$tmp/$arch-headers/duviza"
  for example in reduce_pixel reduce_buffer; do
    "$cc_win" -std=c99 -Wall -Wextra -Werror -I"$tmp/$arch-headers" "examples/$example.c" \
      -L"$dir" -lZaDIR32E -o "$tmp/$arch-example/$example.exe"
  done
  line=$(run "$tmp/$arch-example/reduce_pixel.exe" | tr -d '\r')
  [ "$line" = "$expected_line" ] || fail "$arch: the example printed \"$line\""
  line=$(run "$tmp/$arch-example/reduce_buffer.exe" | tr -d '\r')
  [ "$line" = "$expected_buffer_line" ] || fail "$arch: the buffer example printed \"$line\""
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || fail "no Windows build checked"
step "all checks passed"
