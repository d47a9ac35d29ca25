#!/usr/bin/env bash
# Builds the page that reduces pictures in the browser and prints where it
# is: the WebAssembly core (the wasm preset, Debian's emscripten), the npm
# modules it takes (offline once they are in npm's cache), and the page's
# folder, build/web/ (or the folder given).  Open its index.html in a
# browser, or serve the folder from any static server, for instance
#   python3 -m http.server -d build/web 8000     (then open http://localhost:8000/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v emcc > /dev/null || { echo "build-web.sh: emcc is missing (Debian package emscripten)" >&2; exit 1; }
cmake --preset wasm > /dev/null
cmake --build --preset wasm -j6 > /dev/null
[ -d js/node_modules/fflate ] || (cd js && npm ci --no-audit --no-fund --silent)
[ -d web/node_modules/esbuild ] || (cd web && npm ci --no-audit --no-fund --silent)
node web/build.mjs "${1:-$root/build/web}"
