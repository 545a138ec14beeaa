#!/usr/bin/env bash
# Builds the programs for the web into a static site in the folder OUT:
# index.html, timesdrill.html and quadsolve.html with their scripts,
# WebAssembly, styles, manifest, icons and service worker.
#   scripts/build-web.sh OUT
# The programs are the same sources as on Linux, compiled with Emscripten,
# on the page's console (console/platform/browser). Installs Emscripten and
# the JavaScript parser its optimiser needs when run as root and missing.
# The compiled objects are kept for the next build in WEB_OBJECTS, by
# default build-web/objects.
set -euo pipefail
out=${1:?usage: $0 OUT}
cd "$(dirname "$0")/.."
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/setup.sh web
# Emscripten's optimiser loads acorn as a node module.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

objects=${WEB_OBJECTS:-build-web/objects}
mkdir -p "$objects"
flags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I.)
console=(console/stop.cpp console/core.cpp console/output.cpp console/input.cpp
         console/platform/common/screen.cpp console/platform/common/codepage.cpp
         console/platform/common/keys.cpp console/platform/browser/browser.cpp
         console/platform/browser/system.cpp)
timesdrill=(timesdrill/timesdrill.cpp timesdrill/main.cpp)
quadsolve=(quadsolve/real6.cpp quadsolve/realtext.cpp quadsolve/quadsolve.cpp quadsolve/main.cpp)

# Each source compiled once, four at a time, again only when it or a header
# is newer than its object.
object_of() { echo "$objects/${1//\//_}.o"; }
stale=()
for source in "${console[@]}" "${timesdrill[@]}" "${quadsolve[@]}"; do
  object=$(object_of "$source")
  if [ ! -e "$object" ] || [ -n "$(find "$source" console quadsolve timesdrill -name '*.h' -newer "$object" -o -path "$source" -newer "$object" | head -1)" ]; then
    stale+=("$source")
  fi
done
if [ ${#stale[@]} -gt 0 ]; then
  printf '%s\n' "${stale[@]}" | xargs -P 4 -I{} sh -c \
    'em++ "$@" -c "{}" -o "'"$objects"'/$(echo "{}" | tr / _).o"' sh "${flags[@]}"
fi

# The reads that wait are awaits of the page's events; the program ends
# with the page's exit status, and a run again is a fresh instance.
link=(-O2 -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384 -sMODULARIZE -sEXPORT_NAME=createProgram
      -sENVIRONMENT=web -sFILESYSTEM=0 -sINITIAL_MEMORY=4MB -sTOTAL_STACK=1MB
      --pre-js console/platform/browser/console.js)
for program in timesdrill quadsolve; do
  declare -n sources=$program
  inputs=()
  for source in "${console[@]}" "${sources[@]}"; do inputs+=("$(object_of "$source")"); done
  em++ "${link[@]}" "${inputs[@]}" -o "$out/$program.js"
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
# build's own.
files=$(cd "$out" && ls | grep -v '^sw\.js$' | sort)
version=$(cd "$out" && cat $files | sha256sum | cut -c1-16)
list="'./'"
for file in $files; do list+=", '$file'"; done
sed -e "s/@VERSION@/$version/" -e "s|@FILES@|$list|" web/sw.js > "$out/sw.js"
echo "Built the site in $out" >&2
