#!/usr/bin/env bash
# Every test of the project, on a fresh Debian machine:
#   the native build's unit tests, the same under AddressSanitizer and
#   UndefinedBehaviorSanitizer, the 32-bit and then the 64-bit Windows
#   build's tests under Wine (each in a Wine prefix of its own under its build
#   folder; the dialogs in real windows on an Xvfb server started here), and
#   the release archives (scripts/check-package.sh, which also runs the
#   Python package's tests and its examples against an installed prefix),
#   the WebAssembly build with the npm package's tests in Node and the
#   page's in headless chromium, and the fuzzers for a bounded time.
# Run as root it installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

# An X server for the dialog tests, unless one is already given.
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # Each Windows preset's tests ran in the prefix under its own build folder,
  # each with its own wineserver.
  local prefix
  for prefix in "$root"/build/win32/wineprefix "$root"/build/win64/wineprefix; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 110); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    break
  done
fi
xdpyinfo >/dev/null 2>&1 || { echo "no X server for the dialog tests" >&2; exit 1; }

run_preset() {
  echo "=== $1 ==="
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

run_preset native
run_preset asan
run_preset win32
run_preset win64

# The WebAssembly core and the npm package (its Node tests, against the
# native tool built above), then the page in headless chromium.
echo "=== wasm ==="
(cd js && npm ci --no-audit --no-fund)
(cd web && npm ci --no-audit --no-fund)
run_preset wasm
node web/build.mjs build/web
node --test web/test/*.test.js

# The release archives as a user meets them: the install tree and the
# README's example against it, the tarball, and the zip's programs under Wine.
echo "=== packages ==="
bash scripts/check-package.sh

if [ -x scripts/run-fuzzers.sh ]; then
  echo "=== fuzzers ==="
  scripts/run-fuzzers.sh
fi
echo "All tests passed."
