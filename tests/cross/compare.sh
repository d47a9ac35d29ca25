#!/usr/bin/env bash
# Holds the Windows build to the native build's bytes: the digests of every
# request on every sample picture, native and through ZaDIR32E.dll under
# Wine, must be the same lines.
#
# compare.sh NATIVE_BIN_DIR WIN32_BIN_DIR SAMPLE...
set -eu
native=$1/result_digests
windows=$2/result_digests.exe
shift 2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$native" ]; then
  echo "compare.sh: the native build is missing ($native); build the native preset first" >&2
  exit 1
fi
a=$(mktemp) b=$(mktemp)
trap 'rm -f "$a" "$b"' EXIT
"$native" "$@" > "$a"
"$here/../../cmake/wine-run.sh" "$windows" "$@" | tr -d '\r' > "$b"
if ! diff -u "$a" "$b"; then
  echo "compare.sh: the Windows build's results differ from the native build's" >&2
  exit 1
fi
echo "$(wc -l < "$a") results identical in both builds"
