#!/usr/bin/env bash
# Builds the programs for the web into a static site in the folder OUT:
# index.html, timesdrill.html and quadsolve.html with their scripts,
# WebAssembly, styles, manifest, icons and service worker.
#   scripts/build-web.sh OUT
# The programs are the same sources as on Linux, built with CMake under
# Emscripten (cmake/emscripten.cmake), on the page's console
# (console/platform/browser). Installs Emscripten and the JavaScript parser
# its optimiser needs when run as root and missing. The build tree is kept
# for the next build, which builds only what changed, in WEB_BUILD, by
# default build-web/build.
set -euo pipefail
out=${1:?usage: $0 OUT}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash "$source_dir/scripts/setup.sh" web
# Emscripten's optimiser loads acorn as a node module.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build=${WEB_BUILD:-$source_dir/build-web/build}
cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-4}"

cd "$source_dir"
for program in timesdrill quadsolve; do
  cp "$build/$program/$program.js" "$build/$program/$program.wasm" "$out/"
  # The copy of the WebAssembly for the page opened from disk, where the
  # browser fetches no file: a script that hands it to the page in base64.
  {
    echo "// $program's WebAssembly for its page opened from disk."
    echo "programCode('$program', '$(base64 -w0 "$out/$program.wasm")');"
  } > "$out/$program.wasm.js"
  case $program in
    timesdrill) description="One multiplication problem, made from the time of day." ;;
    quadsolve) description="The roots of one quadratic equation." ;;
  esac
  sed -e "s/@PROGRAM@/$program/g" -e "s/@DESCRIPTION@/$description/g" web/program.html > "$out/$program.html"
  cp "packaging/icons/$program.svg" "$out/"
  for size in 128 256; do
    cp "packaging/icons/hicolor/${size}x${size}/apps/$program.png" "$out/$program-$size.png"
  done
done
cp web/index.html web/style.css web/program.js web/manifest.webmanifest "$out/"

# The service worker caches every file of the site under a name of this
# build's own; the copies for the pages opened from disk are no part of it.
files=$(cd "$out" && ls | grep -v -e '^sw\.js$' -e '\.wasm\.js$' | sort)
version=$(cd "$out" && cat $files | sha256sum | cut -c1-16)
list="'./'"
for file in $files; do list+=", '$file'"; done
sed -e "s/@VERSION@/$version/" -e "s|@FILES@|$list|" web/sw.js > "$out/sw.js"
echo "Built the site in $out" >&2
