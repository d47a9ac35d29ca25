#!/usr/bin/env bash
# Makes the release archives in build/package/:
#   duviza-VERSION-linux-ARCH.tar.gz  what `cmake --install build/native`
#                                     installs, under duviza-VERSION-linux-ARCH/
#   duviza-VERSION-windows.zip        duviza-VERSION-windows/ with win32/ and
#                                     win64/ (ZaDIR32E.dll, TOVA32.DLL,
#                                     duviza.exe, the import libraries),
#                                     include/ (the headers), README-DLL.txt
#                                     (the README's DLL section), CHANGELOG.md
#   SHA256SUMS                        of both
# It configures and builds the presets it needs (native, win32, and win64
# when the tree has that preset) first.  The archives hold no build date,
# user or file order of this machine: file times are the last commit's, so
# the same tree packs to the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build/package
jobs=${DUVIZA_JOBS:-6}

has_preset() { grep -q "\"name\": *\"$1\"" CMakePresets.json; }

build_preset() {
  echo "package: building the $1 preset" >&2
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs" >/dev/null
}

build_preset native
windows_builds=(win32)
if has_preset win64; then
  windows_builds+=(win64)
else
  echo "package: this tree has no win64 preset; the zip holds win32/ only" >&2
fi
for b in "${windows_builds[@]}"; do build_preset "$b"; done

# The version, from the header the native build made from project(VERSION).
version_of() {
  sed -n 's/^#define ZADIR32E_VERSION_STRING "\(.*\)"$/\1/p' "$1/generated/include/zadir32e_version.h"
}
version=$(version_of build/native)
[ -n "$version" ] || { echo "package: no version in build/native" >&2; exit 1; }
for b in "${windows_builds[@]}"; do
  [ "$(version_of "build/$b")" = "$version" ] ||
    { echo "package: build/$b is not version $version" >&2; exit 1; }
done

epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
stage=$out/stage
rm -rf "$stage" "$out"/duviza-*.tar.gz "$out"/duviza-*.zip "$out/SHA256SUMS"
mkdir -p "$stage"

# Sets every file's time to the commit's, so that the archives do not carry
# this machine's clock.
settle_times() { find "$1" -exec touch -h -d "@$epoch" {} +; }

# Linux: the install tree.
linux=duviza-$version-linux-$(uname -m)
cmake --install build/native --prefix "$stage/$linux" >/dev/null
settle_times "$stage/$linux"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -cf - "$linux" | gzip -9n >"$out/$linux.tar.gz"

# Windows: each build's two DLLs, the tool and the import libraries.
windows=duviza-$version-windows
wdir=$stage/$windows
mkdir -p "$wdir/include"
for b in "${windows_builds[@]}"; do
  mkdir -p "$wdir/$b"
  for f in bin/ZaDIR32E.dll bin/TOVA32.DLL bin/duviza.exe lib/libZaDIR32E.dll.a lib/libtova32.a; do
    [ -f "build/$b/$f" ] || { echo "package: build/$b/$f is missing" >&2; exit 1; }
    cp "build/$b/$f" "$wdir/$b/"
  done
done
# On Windows the public header needs only <windows.h> and its version
# header beside it, the buffer header the public header beside it; the
# engine's header stands alone.
cp include/zadir32e.h include/duviza_buffer.h build/native/generated/include/zadir32e_version.h \
  tova32/tova32.h "$wdir/include/"
# The README's DLL section, up to the next section of the same level.
awk '/^## Using the DLL/ {on = 1} on && /^## / && !/^## Using the DLL/ {exit} on' README.md |
  sed 's/$/\r/' >"$wdir/README-DLL.txt"
[ -s "$wdir/README-DLL.txt" ] || { echo "package: no DLL section in README.md" >&2; exit 1; }
cp CHANGELOG.md "$wdir/"
settle_times "$wdir"
(cd "$stage" && find "$windows" -print | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$out/$windows.zip" -@)

(cd "$out" && sha256sum "$linux.tar.gz" "$windows.zip" >SHA256SUMS)
rm -rf "$stage"
echo "package: $out/$linux.tar.gz"
echo "package: $out/$windows.zip"
echo "package: $out/SHA256SUMS"
