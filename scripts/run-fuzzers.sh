#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time over its
# starting corpus and the inputs that once failed.  Exits non-zero when a
# target crashes, leaks, reads or writes outside a block, or finds an answer
# that breaks the library's rules; the input that did it is left under
# build/fuzz/artifacts/<target>/.
#
#   scripts/run-fuzzers.sh              about 20 seconds a target
#   FUZZ_SECONDS=600 scripts/run-fuzzers.sh
#
# New inputs the fuzzers find go to build/fuzz/corpus/<target>/, never into
# the repository's fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for target in fuzz_dib_request fuzz_free_palette fuzz_engine; do
  work=build/fuzz/corpus/$target
  artifacts=build/fuzz/artifacts/$target
  log=build/fuzz/$target.log
  mkdir -p "$work" "$artifacts"
  inputs=("$work" "fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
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
