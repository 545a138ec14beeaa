#!/usr/bin/env bash
# The cost of each Real6 operation in the page's WebAssembly against the
# native build, as ratios in one run:
#   bench/wasm-ratio.sh
# builds bench/real6_ratio_bench natively (RelWithDebInfo, as the programs
# are, in build-bench or BENCH_BUILD) and under Emscripten with the page's
# link options (in build-web/build or WEB_BUILD, the site's build), runs the
# native one and then the WebAssembly under node, and prints one line per
# operation: ns natively, ns in WebAssembly, and their ratio. The two must
# agree on the checksum of every result.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
native_build=${BENCH_BUILD:-$source_dir/build-bench}
web_build=${WEB_BUILD:-$source_dir/build-web/build}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cmake -S "$source_dir" -B "$native_build" -G Ninja -DBUILD_BENCHMARKS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native_build" -j"${BUILD_JOBS:-4}" --target real6_ratio_bench >/dev/null
cmake -S "$source_dir" -B "$web_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$web_build" -j"${BUILD_JOBS:-4}" --target real6_ratio_bench >/dev/null

native=$("$native_build/bench/real6_ratio_bench")
web=$(node "$source_dir/bench/run-wasm.js" "$web_build/bench/real6_ratio_bench.js")
if [ "$(grep checksum <<<"$native")" != "$(grep checksum <<<"$web")" ]; then
  echo "the two builds' results differ:" >&2
  paste <(echo "$native") <(echo "$web") >&2
  exit 1
fi
printf '%-12s %10s %10s %7s\n' operation native wasm ratio
join <(grep -v checksum <<<"$native" | sort) <(grep -v checksum <<<"$web" | sort) |
  awk '{ printf "%-12s %8.2fns %8.2fns %6.2fx\n", $1, $2, $3, $3 / $2 }'
