#!/usr/bin/env bash
# check_pe.sh must refuse the faulty ZaDIR32E.dll built beside this test and
# name each of its faults: the swapped ordinals and the import by name.
#
# refuses_faults.sh CHECK_PE OBJDUMP 32|64 FAULTY_BIN_DIR
set -u
check=$1 objdump=$2 bits=$3 dir=$4
out=$(bash "$check" "$objdump" "$bits" "$dir" 2>&1)
code=$?
status=0
expect() {
  if grep -qF -- "$1" <<<"$out"; then
    echo "ok: $2"
  else
    echo "FAILED: $2: no line \"$1\" in the check's report" >&2
    status=1
  fi
}
if [ "$code" -eq 0 ]; then
  echo "FAILED: the check passed a faulty ZaDIR32E.dll" >&2
  status=1
fi
expect "FAILED: ZaDIR32E.dll:" "the faulty DLL is refused"
expect "- 1 ReductionDlgProcDLL" "ordinal 1 is missed"
expect "+ 1 ZeDadava256" "ZeDadava256 at ordinal 1 is seen"
expect "imports from TOVA32.DLL: EngineOpen" "the import by name is seen"
[ "$status" -eq 0 ] || printf '%s\n' "$out" >&2
exit $status
