#!/bin/sh
# Installs the project's Release build of the client library into a scratch prefix,
# builds the logging benchmarks against it (find_package(Varlo), shared library) and
# runs them with random interleaving, side by side with spdlog.
#   bench/consumer/run.sh [work dir] [-- benchmark arguments]
# Defaults: work dir /tmp/varlo-bench-consumer, 5 repetitions, aggregates only.
# VARLO_BENCH_PROGRAMS picks the programs (empty: build only); VARLO_BENCH_JOBS the build jobs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=/tmp/varlo-bench-consumer
if [ $# -gt 0 ] && [ "$1" != "--" ]; then work=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
if [ $# -eq 0 ]; then
  set -- --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 \
         --benchmark_report_aggregates_only=true
fi
jobs=${VARLO_BENCH_JOBS:-2}

cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARLO_LIBRARY_ONLY=ON \
  -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF >"$work.configure.log"
cmake --build "$work/build" --parallel "$jobs" --target varlo varlo_static
rm -rf "$work/prefix"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
cmake -S "$here" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >"$work.consumer.log"
cmake --build "$work/consumer" --parallel "$jobs"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs"
for program in ${VARLO_BENCH_PROGRAMS-FileProtocolBench TextProtocolBench AsyncProtocolBench MemoryProtocolBench}; do
  echo "== $program"
  "$work/consumer/$program" "$@"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
