#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time over its
# starting corpus and the inputs that once failed.  Exits non-zero when a
# target crashes, leaks, reads or writes outside a block, or finds an answer
# that breaks the library's rules; the input that did it is left under
# build/fuzz/artifacts/<target>/.
#
#   scripts/run-fuzzers.sh              about 20 seconds a library target,
#                                       15 a reader target (fuzz/readers/)
#   FUZZ_SECONDS=600 scripts/run-fuzzers.sh      (READER_FUZZ_SECONDS for the readers)
#
# New inputs the fuzzers find go to build/fuzz/corpus/<target>/, never into
# the repository's fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
library_seconds=${FUZZ_SECONDS:-20}
reader_seconds=${READER_FUZZ_SECONDS:-${FUZZ_SECONDS:-15}}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for target in fuzz_dib_request fuzz_free_palette fuzz_palette_requests fuzz_engine fuzz_alpha_buffers \
    fuzz_read_bmp fuzz_read_png fuzz_read_jpeg fuzz_read_gif fuzz_read_tiff fuzz_read_webp fuzz_read_palette; do
  seconds=$library_seconds
  source=fuzz
  case $target in fuzz_read_*) seconds=$reader_seconds; source=fuzz/readers ;; esac
  work=build/fuzz/corpus/$target
  artifacts=build/fuzz/artifacts/$target
  log=build/fuzz/$target.log
  mkdir -p "$work" "$artifacts"
  inputs=("$work" "$source/corpus/$target")
  [ -d "$source/regressions/$target" ] && inputs+=("$source/regressions/$target")
  if build/fuzz/bin/$target -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${inputs[@]}" > "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -n 's/.*\(cov: [0-9]*\).*/\1/p')
    echo "$target: ${runs:-?} runs in ${seconds} s, ${coverage:-cov: ?}, no failure"
  else
    echo "$target: FAILED (log: $log, input: $artifacts/)" >&2
    grep -E 'ERROR|SUMMARY|\.cc:[0-9]+:' "$log" | head -20 >&2 || true
    status=1
  fi
done
exit $status
