#!/usr/bin/env bash
# The page and the package against the native tool (bench/wasm_page.mjs says
# what it measures): builds the native tool, the wasm preset and the page's
# npm modules if they are missing, then runs the comparison.
#
#   bench/wasm_page.sh       (RUNS=3 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -x build/native/bin/duviza ] || { cmake --preset native > /dev/null && cmake --build --preset native -j6 --target duviza > /dev/null; }
cmake --preset wasm > /dev/null && cmake --build --preset wasm -j6 > /dev/null
[ -d js/node_modules ] || (cd js && npm ci --no-audit --no-fund)
[ -d web/node_modules ] || (cd web && npm ci --no-audit --no-fund)
exec node bench/wasm_page.mjs
