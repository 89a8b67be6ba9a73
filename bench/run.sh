#!/bin/sh
# The benchmarks: the micro-benchmarks of the statistics reader and the
# application search when they are built, the search's key-to-frame latency
# in the real page (keystroke_frame.py), then the whole program against the
# floor (see whole_program.py).
#
#   bench/run.sh <build-dir> [--runs N] [--idle SECONDS] [--no-perf]
#
# Needs root for perf's system call trace of the drag (else pass --no-perf).
# Each run's figures are kept in bench/out/, which git ignores.
set -eu
build=${1:?usage: bench/run.sh <build-dir> [options of whole_program.py]}
shift
here=$(cd "$(dirname "$0")" && pwd)

cmake --build "$build" --target pellix-toolbar floor xwatch -j 2
# The micro-benchmarks, where Google Benchmark is installed.
if grep -q '^benchmark_DIR:PATH=/' "$build/CMakeCache.txt"; then
  cmake --build "$build" --target stats_bench app_search_bench -j 2
fi

for micro in stats_bench app_search_bench; do
  if [ -x "$build/bench/$micro" ]; then
    "$build/bench/$micro" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
  fi
done

# Key press to the frame with the new rows, 2,000 applications installed.
/usr/bin/python3 "$here/keystroke_frame.py" --build "$build"

# perf finds the system call tracepoints in tracefs, not always mounted.
if [ "$(id -u)" = 0 ] && [ ! -d /sys/kernel/tracing/events/syscalls ]; then
  mount -t tracefs nodev /sys/kernel/tracing 2>/dev/null || true
fi

mkdir -p "$here/out"
stamp=$(date +%Y%m%d-%H%M%S)
/usr/bin/python3 "$here/whole_program.py" --build "$build" --json "$here/out/$stamp.json" "$@" \
  | tee "$here/out/$stamp.txt"
