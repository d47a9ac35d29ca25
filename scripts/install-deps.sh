#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, when run as root;
# otherwise lists the missing ones and fails.
#
#   install-deps.sh          everything: native, 32- and 64-bit Windows under
#                            Wine, dialogs, fuzzers
#   install-deps.sh native   only what the native build and its tests need
set -euo pipefail

packages=(
  cmake ninja-build g++
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev zlib1g-dev libzopfli-dev pkg-config liblcms2-dev
  python3 python3-venv python3-pip python3-setuptools python3-numpy python3-pil python3-pytest
  python3-dask python3-distributed python3-wheel python3-build
)
if [ "${1:-all}" != native ]; then
  packages+=(
    clang libclang-rt-14-dev
    g++-mingw-w64-i686 wine wine32:i386
    g++-mingw-w64-x86-64 wine64
    xvfb xauth xdotool x11-utils fonts-wine imagemagick
    pkgconf zip unzip
    emscripten chromium
  )
  # Node and npm for the npm package and the page's tests: the machine's own
  # where it has them (they may come from outside Debian), else Debian's.
  command -v npm > /dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root (wine32 needs 'dpkg --add-architecture i386' first), or run this script as root." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
