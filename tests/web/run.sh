#!/usr/bin/env bash
# The page tests' steps, each ending with 77 (skipped) where what it needs
# is missing:
#   run.sh site OUT                 builds the site into OUT, in the web build
#                                   WEB_BUILD (needs em++)
#   run.sh page TEST.mjs            drives the pages of WEB_SITE in headless Chromium,
#                                   or Firefox where BROWSER=firefox (needs node, the
#                                   npm packages and the browser)
#   run.sh real6 NATIVE_TABLE OUT   builds the Real6 table for WebAssembly in the
#                                   web build WEB_BUILD and compares what it prints
#                                   under node, in OUT, with the table the Linux
#                                   build prints
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/own_processes.sh"
root=$(cd "$here/../.." && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed"; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

case ${1:-} in
  site)
    need em++
    need node
    bash "$root/scripts/build-web.sh" "$2"
    ;;
  page)
    need node
    [ -d "$here/node_modules/puppeteer-core" ] || skip "the npm packages are not installed (npm ci in tests/web)"
    if [ "${BROWSER:-}" = firefox ]; then
      [ -n "${FIREFOX:-}" ] || command -v firefox-esr >/dev/null || command -v firefox >/dev/null ||
        skip "Firefox is not installed"
    else
      [ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null || command -v chromium-browser >/dev/null ||
        skip "Chromium is not installed"
    fi
    cd "$here"
    # The browser's profile and the test's files go in the test's own folder.
    export TMPDIR=$own_folder
    # Not exec'd: the browsers it starts are looked for once it has ended.
    node "$2"
    ;;
  real6)
    need em++
    need node
    native=$2
    out=$3
    # The table for node is a target of the web build the site was built in.
    build=${WEB_BUILD:?WEB_BUILD names the web build}
    [ -f "$build/CMakeCache.txt" ] || { echo "no web build in $build: run.sh site first" >&2; exit 1; }
    mkdir -p "$out"
    cmake --build "$build" -j"${BUILD_JOBS:-4}" --target real6_table
    table=$build/tests/web/real6_table.js
    "$native" > "$out/native.txt"
    node "$table" > "$out/wasm.txt"
    if ! cmp -s "$out/native.txt" "$out/wasm.txt"; then
      echo "WebAssembly's table differs from the Linux build's (native, then WebAssembly):"
      diff "$out/native.txt" "$out/wasm.txt" | head -20
      exit 1
    fi
    echo "$(wc -l < "$out/native.txt") lines of results agree"
    ;;
  *) echo "usage: $0 site OUT | page TEST.mjs | real6 NATIVE_TABLE OUT" >&2; exit 2 ;;
esac
