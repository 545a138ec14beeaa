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

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$parallel" "${retry[@]}"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$parallel" "${retry[@]}"

# The fuzz harnesses, a few seconds each on their seed corpus.
CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target line_input_fuzz key_decoder_fuzz real6_fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -R '_fuzz$'
