#!/usr/bin/env bash
# Holds the Windows build's files to the form a caller relies on, as
# `objdump -p` reads them:
#   - PE32 in the 32-bit build, PE32+ in the 64-bit one;
#   - imports from the system DLLs a bare Windows has (KERNEL32, USER32,
#     GDI32, msvcrt) and nothing else, so that the two DLLs are all a user
#     copies; TOVA32.DLL is imported by ordinal 16 to 19 only, never by name;
#   - ZaDIR32E.dll exports its entry points at ordinals 1 to 16 (1 to 10
#     and 15 over DIBs, 11 to 14 and 16 over plain buffers) under their
#     plain names,
#     TOVA32.DLL its four operations at 16 to 19 with no
#     names, and each export table names its own module.
#
# check_pe.sh OBJDUMP 32|64 BIN_DIR
#
# Each file is one case; every case is checked and reported by name, and the
# script fails when any of them does.
set -u
objdump=$1
bits=$2
bin=$3

case "$bits" in
  32) want_magic="PE32" want_format=pei-i386 ;;
  64) want_magic="PE32+" want_format=pei-x86-64 ;;
  *) echo "check_pe.sh: bits must be 32 or 64, not '$bits'" >&2; exit 2 ;;
esac

# The system DLLs, in upper case; every file must import from the first.
system_dlls="KERNEL32.DLL USER32.DLL GDI32.DLL MSVCRT.DLL"

# What a caller finds by ordinal: "ordinal name", "-" for no name.
zadir32e_exports="1 ReductionDlgProcDLL
2 ZeDadava256
3 ZeDadava256_CB
4 ZeDadavaDIB
5 ZeDadavaDIB_CB
6 ZeDadavaDispError
7 ZeDadavaFreePalette
8 ZeDadavaFreePalette_CB
9 ZeDadavaOptimalPalette_CB
10 ZeDadavaFreePaletteDiffuse_CB
11 ZeDadavaBuffer_CB
12 ZeDadavaBufferFreePalette_CB
13 ZeDadavaBufferOptimalPalette_CB
14 ZeDadavaBufferFreePaletteDiffuse_CB
15 ZeDadavaFreePaletteDither_CB
16 ZeDadavaBufferFreePaletteDither_CB
17 ZeDadavaBuffer256_CB"
tova32_exports="16 -
17 -
18 -
19 -"

# Reads `objdump -p` into plain lines:
#   format <file format>       magic <PE32|PE32+>       module <export name>
#   export <ordinal> <name|->  import <DLL> <name|#ordinal>
# An import by ordinal has the top bit of its thunk set and the ordinal in
# the low 16 bits; the thunk is printed in hex in both widths, where the
# printed "hint" column differs between them.
describe() {
  "$objdump" -p "$1" | awk '
    function hex(s,   i, v) {
      v = 0
      s = tolower(s)
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    /file format/ { print "format", $NF }
    /^Magic/ { gsub(/[()]/, "", $NF); print "magic", $NF }
    /^The Import Tables/ { section = "imports"; next }
    /^The Export Tables/ { section = "exports"; next }
    /^The / || /^PE File Base Relocations/ { section = ""; next }
    section == "imports" && /DLL Name:/ { dll = toupper($NF); next }
    section == "imports" && dll != "" && /^\t[0-9a-fA-F]+\t/ {
      if ($NF == "<none>") {
        thunk = $1
        if (length(thunk) < 8 || substr(thunk, 1, 1) != "8") { print "import", dll, "?" $0; next }
        print "import", dll, "#" hex(substr(thunk, length(thunk) - 3))
      } else {
        print "import", dll, $NF
      }
      next
    }
    section == "exports" && /^Name[ \t]/ { print "module", $NF; next }
    section == "exports" && /^Ordinal Base/ { base = $NF + 0; next }
    section == "exports" && /\+base\[/ {
      s = $0; sub(/.*\+base\[ */, "", s); sub(/\].*/, "", s)
      ordinal[s + 0] = 1; next
    }
    section == "exports" && /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    section == "exports" && names && /^\t\[ *[0-9]+\] / {
      s = $0; sub(/^\t\[ */, "", s); sub(/\].*/, "", s)
      named[base + s] = $NF; next
    }
    END {
      for (o in ordinal) print "export", o, (o in named ? named[o] : "-")
      for (o in named) if (!(o in ordinal)) print "export", o, named[o], "(no address)"
    }'
}

failed=0
passed=0
report() {  # report CASE PROBLEMS
  if [ -n "$2" ]; then
    echo "FAILED: $1:" >&2
    printf '%s\n' "$2" | sed 's/^/  /' >&2
    failed=$((failed + 1))
  else
    echo "ok: $1"
    passed=$((passed + 1))
  fi
}

# check_file FILE MODULE EXPORTS TOVA32_ORDINALS
#   MODULE   the export table's module name, "" for a file that exports none
#   EXPORTS  the lines "ordinal name" it must export, exactly
#   TOVA32_ORDINALS  "all": imports exactly 16 to 19 from TOVA32.DLL;
#            "some": may import some of them; "none": imports nothing of it
check_file() {
  local file=$1 module=$2 exports=$3 tova=$4
  local path=$bin/$file problems="" lines got want
  if [ ! -f "$path" ]; then
    report "$file" "missing: $path"
    return
  fi
  lines=$(describe "$path")
  add() { problems+="$1"$'\n'; }

  got=$(sed -n 's/^format //p' <<<"$lines")
  [ "$got" = "$want_format" ] || add "file format '$got', expected '$want_format'"
  got=$(sed -n 's/^magic //p' <<<"$lines")
  [ "$got" = "$want_magic" ] || add "optional header '$got', expected '$want_magic'"

  local dlls dll
  dlls=$(awk '$1 == "import" { print $2 }' <<<"$lines" | sort -u)
  grep -qx KERNEL32.DLL <<<"$dlls" || add "no import from KERNEL32.dll (imports read: $(tr '\n' ' ' <<<"$dlls"))"
  for dll in $dlls; do
    [ "$dll" = TOVA32.DLL ] && continue
    case " $system_dlls " in
      *" $dll "*) ;;
      *) add "imports from $dll, which is not a system DLL" ;;
    esac
  done

  got=$(awk '$1 == "import" && $2 == "TOVA32.DLL" { print $3 }' <<<"$lines" | sort -u)
  case "$tova" in
    all)
      want=$(printf '#%s\n' 16 17 18 19)
      [ "$got" = "$want" ] || add "imports from TOVA32.DLL: $(tr '\n' ' ' <<<"$got"), expected exactly #16 #17 #18 #19"
      ;;
    some)
      local item
      for item in $got; do
        case "$item" in
          '#16' | '#17' | '#18' | '#19') ;;
          *) add "imports $item from TOVA32.DLL; only ordinals 16 to 19 exist, by number" ;;
        esac
      done
      ;;
    none)
      [ -z "$got" ] || add "imports from TOVA32.DLL: $(tr '\n' ' ' <<<"$got"), expected none"
      ;;
  esac

  got=$(sed -n 's/^module //p' <<<"$lines")
  [ "$got" = "$module" ] || add "export table names the module '$got', expected '$module'"
  got=$(awk '$1 == "export" { $1 = ""; sub(/^ /, ""); print }' <<<"$lines" | sort -n)
  want=$(sort -n <<<"$exports")
  if [ "$got" != "$want" ]; then
    add "exports differ (- expected, + found):"
    add "$(diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
  fi
  report "$file" "$problems"
}

check_file ZaDIR32E.dll ZaDIR32E.dll "$zadir32e_exports" all
check_file TOVA32.DLL TOVA32.DLL "$tova32_exports" none
check_file duviza.exe "" "" some

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
