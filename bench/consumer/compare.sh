#!/bin/sh
# Compares two builds of the consumer programs (two work dirs of run.sh, e.g. one made
# from the branch's start and one from its end) in one run: each round runs every
# program of both, one repetition with random interleaving, the two builds' order
# swapped from round to round, so both see the same machine load. Prints, for every
# case, the median and range over the rounds of each build and of spdlog (whose cases
# run in both programs), and the ratios of the medians.
#   bench/consumer/compare.sh BEFORE_DIR AFTER_DIR [ROUNDS] [-- benchmark arguments]
# VARLO_BENCH_PROGRAMS picks the programs; CPUS, when set, pins every run (taskset -c).
set -eu
[ $# -ge 2 ] || { echo "usage: $0 BEFORE_DIR AFTER_DIR [ROUNDS] [-- benchmark arguments]" >&2; exit 2; }
before=$1
after=$2
shift 2
rounds=5
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d /tmp/varlo-compare-XXXXXX)
pin=""
[ -n "${CPUS:-}" ] && pin="taskset -c $CPUS"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs, results in $out"
round=1
while [ "$round" -le "$rounds" ]; do
  if [ $((round % 2)) -eq 1 ]; then order="before after"; else order="after before"; fi
  for program in ${VARLO_BENCH_PROGRAMS-FileProtocolBench TextProtocolBench AsyncProtocolBench MemoryProtocolBench}; do
    for build in $order; do
      if [ "$build" = before ]; then dir=$before; else dir=$after; fi
      $pin "$dir/consumer/$program" --benchmark_enable_random_interleaving=true \
        --benchmark_format=json --benchmark_out_format=json \
        --benchmark_out="$out/$build-$program-$round.json" "$@" >/dev/null
    done
  done
  echo "round $round done, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  round=$((round + 1))
done
python3 "$here/summarize.py" "$out"
