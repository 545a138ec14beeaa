#!/usr/bin/env bash
# Times whole piped runs of the Windows programs under Wine against a static
# hello.exe of the benchmark's own (bare_quadsolve.c built with the same
# cross compiler: it writes quadsolve's transcript in one write and ends),
# and prints the median times and their ratio. Both run under the same Wine
# server, in a Wine prefix of the benchmark's own, taking turns; quadsolve.com
# must write what hello.exe writes (timesdrill.com answers 1152 to the
# problem of the clock, its transcript not compared). The programs are built as
# scripts/build-windows.sh builds them, in build-bench-windows.
#   bench/wine-startup.sh [RUNS]      RUNS of each program, 40 by default
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-40}
for program in wine wineserver x86_64-w64-mingw32-gcc python3; do
  if ! command -v "$program" >/dev/null; then
    echo "bench/wine-startup.sh: $program not found (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

out=build-bench-windows
scripts/build-windows.sh "$out" >/dev/null
x86_64-w64-mingw32-gcc -O2 -static -Wl,--no-insert-timestamp bench/bare_quadsolve.c -o "$out/hello.exe"

folder=$(mktemp -d)
export WINEPREFIX=$folder/prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# The server stays for the runs, so that none of them pays for starting it
# and Wine's services; it is this prefix's alone, and ends with the script.
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$folder"' EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p >/dev/null 2>&1
# The first run starts the services, which keep its output open: it goes
# nowhere the timing reads.
printf '1\n-3\n2\n' | wine "$out/hello.exe" >/dev/null 2>&1

python3 - "$runs" "$out/hello.exe" "$out/quadsolve.com" "$out/timesdrill.com" <<'PY'
import statistics, subprocess, sys, time

runs, hello, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
answers = {hello: b"1\n-3\n2\n", programs[0]: b"1\n-3\n2\n", programs[1]: b"1152\n"}

def run(program):
    """Seconds from the start of one piped run to its end, and its output."""
    start = time.monotonic()
    done = subprocess.run(["wine", program], input=answers[program], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    return time.monotonic() - start, done.stdout, done.returncode

reference = run(hello)[1]
times = {program: [] for program in [hello] + programs}
# A tenth of the runs first, untimed; then each program beside hello.exe,
# in turns whose order alternates.
for i in range(runs // 10 + runs):
    order = [hello] + programs if i % 2 == 0 else programs + [hello]
    for program in order:
        seconds, output, status = run(program)
        if status != 0:
            sys.exit(f"{program} ended with {status}")
        if program != programs[1] and output != reference:
            sys.exit(f"{program} did not write what {hello} writes")
        if i >= runs // 10:
            times[program].append(seconds)

base = statistics.median(times[hello])
print(f"{'hello.exe':16s} {base * 1000:7.1f} ms")
for program in programs:
    median = statistics.median(times[program])
    name = program.rsplit("/", 1)[-1]
    print(f"{name:16s} {median * 1000:7.1f} ms   ratio {median / base:5.2f}   "
          f"(median of {runs} piped runs each)")
PY
