#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix under the build tree,
# so tests never touch the user's own ~/.wine.  The prefix is made on first
# use, under a lock, since ctest starts several tests at once.
set -eu
exe=$1
bin_dir=$(cd "$(dirname "$exe")" && pwd)
build_dir=$(dirname "$bin_dir")
export WINEPREFIX=${DUVIZA_WINEPREFIX:-$build_dir/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/.duviza-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.duviza-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.duviza-ready"
    fi
  ) 9>"$build_dir/.wineprefix.lock"
fi
exec wine "$@"
