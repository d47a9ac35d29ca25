#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix under the build tree,
# so tests never touch the user's own ~/.wine.  The prefix is made on first
# use, under a lock, since ctest starts several tests at once.
#
#   wine-run.sh PROGRAM.exe [arguments]
#   wine-run.sh --as PROGRAM.exe TOOL [arguments]
#       runs Wine's own TOOL (reg, for one) with the loader and in the prefix
#       that PROGRAM.exe gets.
#
# The loader follows the program's PE header.  Debian keeps both loaders in
# /usr/lib/wine: `wine` (from wine32:i386) and `wine64` (from wine64), and
# /usr/bin/wine is a script that takes the 32-bit one whenever it is there.
# A 32-bit program (PE32) runs under `wine`, as before.  A 64-bit program
# (PE32+) runs under `wine64` itself, in a prefix made as win64, so that a
# missing 64-bit loader is named plainly rather than left to the 32-bit
# one to fail on.
set -eu

fail() { echo "wine-run.sh: $*" >&2; exit 126; }

if [ "${1:-}" = --as ]; then
  [ $# -ge 3 ] || fail "usage: wine-run.sh --as PROGRAM.exe TOOL [arguments]"
  like=$2
  shift 2
else
  [ $# -ge 1 ] || fail "usage: wine-run.sh PROGRAM.exe [arguments]"
  like=$1
fi

# The machine field of the PE header: 8664 for x86-64, 14c for i386.
pe_machine() {
  local offset signature
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [ -n "$offset" ] || return 0
  signature=$(od -An -tx1 -j"$offset" -N4 "$1" 2>/dev/null | tr -d ' ')
  [ "$signature" = 50450000 ] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}

bin_dir=$(cd "$(dirname "$like")" && pwd)
build_dir=$(dirname "$bin_dir")
export WINEPREFIX=${DUVIZA_WINEPREFIX:-$build_dir/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ "$(pe_machine "$like")" = 8664 ]; then
  if command -v wine64 >/dev/null 2>&1; then
    loader=$(command -v wine64)
  elif [ -x /usr/lib/wine/wine64 ]; then
    loader=/usr/lib/wine/wine64
  else
    fail "$like is a 64-bit program and there is no 64-bit Wine loader (Debian package wine64)"
  fi
  export WINELOADER=$loader
  export WINEARCH=win64
else
  loader=wine
fi

if [ ! -f "$WINEPREFIX/.duviza-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.duviza-ready" ]; then
      "$loader" wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.duviza-ready"
    fi
  ) 9>"$build_dir/.wineprefix.lock"
fi
exec "$loader" "$@"
