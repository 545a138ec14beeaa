#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite twice: once as
# built for use, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh test
jobs=$(nproc)
parallel=$(( jobs < 8 ? jobs : 8 ))

# Every test must pass the first time, but for those labelled real-display,
# real-terminal or real-wine: they drive real X servers, window managers,
# terminal programs and Wine, a few at a time, and on a loaded machine one
# of them can miss its start (or Wine end one of its own processes). Such a
# test that fails runs once more; one that fails twice fails the suite.
run_tests() {
  local real='^real-(display|terminal|wine)$' status=0
  ctest --test-dir "$1" --output-on-failure -j "$parallel" -LE "$real" || status=1
  ctest --test-dir "$1" --output-on-failure -j "$parallel" -L "$real" --repeat until-pass:2 || status=1
  return $status
}

# Each run goes on after one that fails; the suite fails if any did. The
# window is built whatever a terminal-only ./run.sh left in the cache.
failed=()
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCONSOLE_WINDOW=ON >/dev/null
cmake --build build -j "$jobs"
run_tests build || failed+=(plain)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON -DCONSOLE_WINDOW=ON >/dev/null
cmake --build build-asan -j "$jobs"
run_tests build-asan || failed+=(sanitized)

# The fuzz harnesses, a few seconds each on their seed corpus, built with
# the clang and the libFuzzer that the set-up installs.
fuzz_compiler=clang++-16
if ! command -v "$fuzz_compiler" >/dev/null; then
  echo "$fuzz_compiler is not installed: scripts/setup.sh test installs it" >&2
  exit 1
fi
CXX=$fuzz_compiler cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target line_input_fuzz key_decoder_fuzz real6_fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -R '_fuzz$' || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "Tests failed in the ${failed[*]} run(s)." >&2
  exit 1
fi
