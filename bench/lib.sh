# What bench/run and bench/window share: how a process is timed and how
# figures are summed up. Sourced, never run.
#
# Numbers are read and written with a decimal point whatever the host's
# locale: $EPOCHREALTIME, "times", sort -g and awk all follow LC_NUMERIC.
export LC_ALL=C

# ratio A B: A / B with two decimals ("n/a" when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "n/a"; else printf "%.2f", a / b }'; }

# spread VALUES...: "median min max" of the numbers (the median of an even
# count is the mean of the middle two), with two decimals; spread_seconds
# VALUES... the same with three, the milliseconds of process_time's clocks.
spread() { spread_to 2 "$@"; }
spread_seconds() { spread_to 3 "$@"; }
spread_to() {
  local digits=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v d="$digits" '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a n/a n/a"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.*f %.*f %.*f\n", d, m, d, v[1], d, v[NR] }'
}

# field LINE NAME: the value of NAME=value in a line of words.
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1; }

# children_cpu TIMES: the processor time (user + system, in seconds) of
# every child the shell has waited for, from what the shell's own "times"
# wrote (a builtin: it starts no process that a timed run would pay for).
children_cpu() {
  sed -n 2p "$1" | awk '{
    t = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub(/s$/, "", p[2]); t += p[1] * 60 + p[2] }
    printf "%.3f\n", t }'
}

# process_time OUT COMMAND...: runs the command as a whole process with the
# caller's input and output and answers its status; OUT.time gets "wall cpu":
# the wall clock to the microsecond around the command itself, and its
# processor time (user + system, to the millisecond). Nothing else runs
# between the two readings of each clock, so a run and its reference pay
# for the same: their own start and end.
process_time() {
  local out=$1
  shift
  local status=0
  times >"$out.before"
  local begin=$EPOCHREALTIME
  "$@" || status=$?
  local end=$EPOCHREALTIME
  times >"$out.after"
  printf '%s %s\n' "$(awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" \
    "$(awk -v a="$(children_cpu "$out.before")" -v b="$(children_cpu "$out.after")" \
      'BEGIN { printf "%.3f", b - a }')" >"$out.time"
  return $status
}

# wall OUT, cpu OUT: the wall-clock and processor seconds of a timed run.
wall() { cut -d' ' -f1 "$1.time"; }
cpu() { cut -d' ' -f2 "$1.time"; }
