#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite twice: once as
# built for use, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh test
jobs=$(nproc)
# The desktop and terminal tests drive real X servers, window managers and
# terminal programs, a few at a time; on a loaded machine one of them can
# miss its start. A test that fails runs once more; one that fails twice
# fails the suite.
parallel=$(( jobs < 8 ? jobs : 8 ))
retry=(--repeat until-pass:2)

# Each run goes on after one that fails; the suite fails if any did. The
# window is built whatever a terminal-only ./run.sh left in the cache.
failed=()
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCONSOLE_WINDOW=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$parallel" "${retry[@]}" || failed+=(plain)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON -DCONSOLE_WINDOW=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$parallel" "${retry[@]}" || failed+=(sanitized)

# The fuzz harnesses, a few seconds each on their seed corpus.
CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target line_input_fuzz key_decoder_fuzz real6_fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -R '_fuzz$' || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "Tests failed in the ${failed[*]} run(s)." >&2
  exit 1
fi
