#!/usr/bin/env bash
# Runs every hostile input in a child process of its own, natively and
# through ZaDIR32E.dll under Wine, and holds the Windows build to the native
# build's lines: the same status, progress and result bytes for every input,
# no crash and no FAULT in either.
#
# run_children.sh NATIVE_BIN_DIR WIN32_BIN_DIR SOURCE_DIR
set -eu
native=$1/hostile_child
windows_bin=$2
source_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$native" ]; then
  echo "run_children.sh: the native build is missing ($native); build the native preset first" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

list=$work/inputs
: > "$list"
for kind in dib:fuzz_dib_request free:fuzz_free_palette palette:fuzz_palette_requests; do
  for dir in "$source_dir/fuzz/corpus/${kind#*:}" "$source_dir/fuzz/regressions/${kind#*:}"; do
    [ -d "$dir" ] || continue
    find "$dir/" -type f ! -name '.*' | LC_ALL=C sort | sed "s|^|${kind%%:*} |" >> "$list"
  done
done
"$native" cases | sed 's/^/case /' >> "$list"

# Natively: one process per input; a crash is a line of its own.
while read -r kind argument; do
  set +e
  out=$("$native" "$kind" "$argument")
  code=$?
  set -e
  printf '%s\n' "$out"
  [ "$code" = 0 ] || echo "CRASH $kind $argument exit $code"
done < "$list" > "$work/native"

# Under Wine: hostile_parent.exe starts hostile_child.exe per input.
"$here/../../cmake/wine-run.sh" "$windows_bin/hostile_parent.exe" "$list" \
  | tr -d '\r' > "$work/windows" || true

status=0
if grep -E 'CRASH|FAULT' "$work/native" "$work/windows"; then
  echo "run_children.sh: a child crashed or found a fault" >&2
  status=1
fi
if ! diff -u "$work/native" "$work/windows"; then
  echo "run_children.sh: the Windows build answers differently from the native build" >&2
  status=1
fi
if [ "$status" = 0 ]; then
  echo "$(wc -l < "$list") inputs, $(wc -l < "$work/native") requests, each input in a" \
       "process of its own: the same answers natively and under Wine"
fi
exit $status
