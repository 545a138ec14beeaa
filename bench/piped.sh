#!/usr/bin/env bash
# Times quadsolve reading large piped input from a file against programs that
# read the same input and do nothing with it, each run of one followed by a
# run of the other, and prints the ratios of the median times and
# quadsolve's peak memory: a 100 MB line against python3's readline of it,
# 10 million empty lines against mawk reading them all.
# quadsolve is built as run.sh builds it (RelWithDebInfo), in build-bench.
#   bench/piped.sh [RUNS]      RUNS of each command, 5 by default
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
if ! command -v mawk >/dev/null; then
  echo "bench/piped.sh: mawk not found (Debian package mawk)" >&2
  exit 1
fi

cmake -S . -B build-bench -G Ninja -DBUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target quadsolve >/dev/null

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

python3 - "$runs" "$folder" build-bench/quadsolve/quadsolve <<'PY'
import os, statistics, subprocess, sys, time

runs, folder, quadsolve = int(sys.argv[1]), sys.argv[2], sys.argv[3]
line = os.path.join(folder, "line")
empty = os.path.join(folder, "empty")
# Written a megabyte at a time, so that the runs started from this process
# do not count its memory as theirs.
with open(line, "wb") as f:
    for _ in range(100):
        f.write(b"7" * 1_000_000)
    f.write(b"\n")
with open(empty, "wb") as f:
    for _ in range(10):
        f.write(b"\n" * 1_000_000)

def run(command, path):
    """Seconds of one run on the file path."""
    with open(path, "rb") as source, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(command, stdin=source, stdout=sink, stderr=sink)
        return time.perf_counter() - start

def peak_memory(command, path):
    """Peak resident KiB of one run, as time(1) measures it from a small
    process of its own."""
    report = os.path.join(folder, "memory")
    with open(path, "rb") as source, open(os.devnull, "wb") as sink:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                       stdin=source, stdout=sink, stderr=sink)
    with open(report) as f:
        return int(f.read().split()[-1])

def medians(command, reference, path):
    """The median times of both, their runs taken in turn, so that a burst
    of load on a shared machine falls on both alike."""
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(run(command, path))
        theirs.append(run(reference, path))
    return statistics.median(ours), statistics.median(theirs)

for name, path, reference in [
    ("a 100 MB line", line, ["python3", "-c", "import sys; sys.stdin.readline()"]),
    ("10 million empty lines", empty, ["mawk", "END{}"]),
]:
    ours, theirs = medians([quadsolve], reference, path)
    memory = peak_memory([quadsolve], path)
    print(f"{name}: quadsolve {ours:.3f} s ({memory} KiB), {reference[0]} {theirs:.3f} s, "
          f"ratio {ours / theirs:.2f}")
PY
