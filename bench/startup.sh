#!/usr/bin/env bash
# Times whole runs of each program on its piped dialogue against a bare C
# program that writes the same bytes, and prints the ratios. The programs are
# built as run.sh builds them (RelWithDebInfo), in build-bench.
#   bench/startup.sh [RUNS]      RUNS of each program, 1000 by default
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
runs=${1:-1000}

cmake -S . -B build-bench -G Ninja -DBUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target quadsolve timesdrill startup_timer bare_quadsolve \
  bare_timesdrill >/dev/null

timer=build-bench/bench/startup_timer
"$timer" "$runs" $'1\n-3\n2\n' build-bench/quadsolve/quadsolve build-bench/bench/bare_quadsolve

# The drill draws its problem from the clock. Both programs run with the
# clock frozen at 09:30, when the problem is 24 × 48, so both pay for the
# library that freezes it.
faketimeLibrary=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1 || true)
if [ -z "$faketimeLibrary" ]; then
  echo "bench/startup.sh: libfaketime.so.1 not found (Debian package faketime)" >&2
  exit 1
fi
"$timer" "$runs" $'1152\n' build-bench/timesdrill/timesdrill build-bench/bench/bare_timesdrill \
  "LD_PRELOAD=$faketimeLibrary" "FAKETIME=2026-12-22 09:30:00" TZ=UTC
