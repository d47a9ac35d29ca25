#!/usr/bin/env bash
# Runs the Windows dialog tests under Wine in the X server that DISPLAY
# names (Xvfb in CI: the caller starts it and exports DISPLAY).
#
#   ui-tests.sh gtest <wine-run.sh> <ui_dialog_test.exe> [gtest arguments]
#       Runs the GoogleTest program, then converts the screenshots it saved
#       (build/<preset>/ui-screenshots/*.bmp) to PNG.
#   ui-tests.sh click <wine-run.sh> <ui_cancel_click_target.exe>
#       Starts the program, finds its progress dialog through the X server,
#       clicks its Cancel button and then the OK button of the cancel notice
#       with the pointer (xdotool), and checks that the request answered 1.
#
# Every wait is bounded; a missing DISPLAY or an X server that does not
# answer fails at once with a message saying so.
set -u

usage() { echo "usage: $0 gtest|click <wine-run.sh> <program.exe> [arguments]" >&2; exit 2; }
[ $# -ge 3 ] || usage
mode=$1 runner=$2 exe=$3
shift 3

fail() { echo "ui-tests: $*" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  fail "DISPLAY is not set: the dialog tests need an X server. Start one and export it, e.g.
  Xvfb :97 -screen 0 1024x768x24 & export DISPLAY=:97"
fi
command -v xdotool >/dev/null 2>&1 || fail "xdotool is not installed (Debian package xdotool)"
if ! timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; then
  fail "the X server on DISPLAY=$DISPLAY does not answer"
fi

bin_dir=$(cd "$(dirname "$exe")" && pwd)
build_dir=$(dirname "$bin_dir")
shots=$build_dir/ui-screenshots

# Wine lets a window manager draw the frames of its windows unless told
# otherwise; an X server for tests has none, so the dialogs would show no
# caption, and every hidden window would wait for a manager that never
# answers.  In the tests' own prefix Wine draws the frames itself, as
# Windows does.  (The prefix is the one cmake/wine-run.sh uses, made by the
# first program it runs.)
prefix=${DUVIZA_WINEPREFIX:-$build_dir/wineprefix}
if [ ! -f "$prefix/.duviza-ready" ]; then
  # Any quick run makes it: the test list, or the click target's --ready.
  if [ "$mode" = gtest ]; then first=--gtest_list_tests; else first=--ready; fi
  timeout 120 "$runner" "$exe" "$first" >/dev/null 2>&1
fi
# The caption buttons are glyphs of Wine's Marlett font; where Wine does not
# find its own font folder, they show as letters.  A copy in the prefix's
# font folder is always found.
marlett=/usr/share/wine/fonts/marlett.ttf
fonts=$prefix/drive_c/windows/Fonts
if [ -f "$marlett" ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
  cp "$marlett" "$fonts/" || true
fi
# Wine's reg runs with the program's own loader (32- or 64-bit) and prefix.
timeout 60 "$runner" --as "$exe" reg add 'HKCU\Software\Wine\X11 Driver' \
  /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || fail "cannot configure the Wine prefix $prefix"

case "$mode" in
gtest)
  rm -f "$shots"/*.bmp "$shots"/*.png 2>/dev/null
  timeout --kill-after=10 200 "$runner" "$exe" "$@"
  rc=$?
  [ $rc -eq 124 ] && echo "ui-tests: $exe did not finish in time" >&2
  if command -v convert >/dev/null 2>&1; then
    for bmp in "$shots"/*.bmp; do
      [ -e "$bmp" ] || continue
      convert "$bmp" "${bmp%.bmp}.png" || rc=1
    done
  fi
  exit $rc
  ;;
click)
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  timeout --kill-after=10 90 "$runner" "$exe" >"$out" 2>&1 &
  pid=$!

  # The line the program prints once its dialog is up, as "<what> L T R B".
  wait_for_line() {
    local what=$1 i
    for i in $(seq 1 300); do
      # The program writes text-mode lines, ending in CR LF.
      grep -q "^$what " "$out" && { grep "^$what " "$out" | head -n 1 | tr -d '\r'; return 0; }
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    return 1
  }
  centre() { echo $(( ($2 + $4) / 2 )) $(( ($3 + $5) / 2 )); }
  give_up() { kill "$pid" 2>/dev/null; wait "$pid"; cat "$out" >&2; fail "$*"; }

  # The progress dialog as the X server knows it.
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Decrease Colors Processing" 2>/dev/null | head -n 1)
  [ -n "$window" ] || give_up "no window named 'Decrease Colors Processing...' appeared"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  line=$(wait_for_line cancel-button) || give_up "the program did not tell where its Cancel button is"
  read -r x y <<<"$(centre $line)"
  if [ "$x" -lt "$X" ] || [ "$x" -ge $((X + WIDTH)) ] || [ "$y" -lt "$Y" ] || [ "$y" -ge $((Y + HEIGHT)) ]; then
    give_up "Cancel at ($x, $y) is not inside the dialog's X window $X,$Y ${WIDTH}x$HEIGHT"
  fi
  echo "clicking Cancel at ($x, $y) in X window $window ($X,$Y ${WIDTH}x$HEIGHT)"
  xdotool mousemove --sync "$x" "$y" click 1

  # The cancel notice, closed with its OK button the same way.
  notice=$(timeout 30 xdotool search --sync --onlyvisible --name "^Cancel$" 2>/dev/null | head -n 1)
  [ -n "$notice" ] || give_up "no cancel notice appeared after the click"
  line=$(wait_for_line notice-ok-button) || give_up "the program did not tell where the notice's OK button is"
  read -r x y <<<"$(centre $line)"
  echo "clicking OK of the cancel notice at ($x, $y)"
  xdotool mousemove --sync "$x" "$y" click 1

  wait "$pid"
  rc=$?
  cat "$out"
  tr -d '\r' <"$out" | grep -q "^status 1$" || fail "the request did not answer 1 (cancelled)"
  [ $rc -eq 0 ] || fail "the program failed (exit code $rc)"
  echo "cancelled by a click from outside: status 1"
  ;;
*)
  usage
  ;;
esac
