# The timing helpers the peer benchmarks share; sourced, not run.
#
#   median        the median of the numbers on standard input, one a line
#                 (the upper one of the middle two for an even count)
#   seconds CMD   runs CMD, its output thrown away, and prints the seconds
#                 it took (wall clock)

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
