#!/usr/bin/env bash
# Checks the release as a user meets it:
#   - the README's examples are examples/reduce_pixel.c and
#     examples/reduce_buffer.c;
#   - `cmake --install build/native` into a temporary prefix gives the files
#     the README promises, and the example builds against it with CMake
#     (find_package) and with pkg-config, and runs (both examples);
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

# build_example PREFIX LABEL: the example against PREFIX, both ways.
build_example() {
  local prefix=$1 label=$2 line
  step "$label: example with CMake"
  cmake -S examples -B "$tmp/example-$label" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$tmp/example-$label" >/dev/null
  line=$("$tmp/example-$label/reduce_pixel")
  [ "$line" = "$expected_line" ] || fail "$label, CMake: the example printed \"$line\""
  line=$("$tmp/example-$label/reduce_buffer")
  [ "$line" = "$expected_buffer_line" ] || fail "$label, CMake: the buffer example printed \"$line\""
  step "$label: example with pkg-config"
  # -Werror: the public header compiles warning-free as C for a caller too.
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$tmp/reduce_pixel-$label" examples/reduce_pixel.c \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs duviza)
  line=$("$tmp/reduce_pixel-$label")
  [ "$line" = "$expected_line" ] || fail "$label, pkg-config: the example printed \"$line\""
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$tmp/reduce_buffer-$label" examples/reduce_buffer.c \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs duviza)
  line=$("$tmp/reduce_buffer-$label")
  [ "$line" = "$expected_buffer_line" ] || fail "$label, pkg-config: the buffer example printed \"$line\""
  [ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion duviza)" = "$version" ] ||
    fail "$label: duviza.pc is not version $version"
}

step "install into a temporary prefix"
prefix=$tmp/prefix
cmake --install build/native --prefix "$prefix" >/dev/null
for f in bin/duviza share/man/man1/duviza.1 lib/pkgconfig/duviza.pc \
         lib/cmake/duviza/duvizaConfig.cmake lib/cmake/duviza/duvizaConfigVersion.cmake \
         include/duviza/include/zadir32e.h include/duviza/include/zadir32e_version.h \
         include/duviza/include/duviza_buffer.h \
         include/duviza/platform/win32_compat.h include/duviza/tova32/tova32.h; do
  [ -f "$prefix/$f" ] || fail "the install step does not install $f"
done
ls "$prefix"/lib/*.a >/dev/null 2>&1 || fail "the install step installs no static library"
[ "$("$prefix/bin/duviza" --version)" = "duviza $version" ] || fail "the installed duviza is not version $version"
grep -q "^\.TH .*\"duviza $version\"" "$prefix/share/man/man1/duviza.1" ||
  fail "the installed manual page does not name version $version"
build_example "$prefix" installed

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
  # The examples name the headers by their folder in the tree; the zip keeps
  # headers flat, so they are reached through a folder of that name.
  mkdir -p "$tmp/$arch-headers"
  ln -s "$zip_root/include" "$tmp/$arch-headers/include"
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
