#!/usr/bin/env bash
# Sets up, builds and starts one program:
#   ./run.sh [--window] [timesdrill|quadsolve]
# or builds both for the web page and serves them on 127.0.0.1:8000:
#   ./run.sh web
# The console window is built, with its libraries installed, in a desktop
# session or with --window; otherwise the programs are built for the
# terminal alone.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/desktop_session.sh

usage() { echo "usage: $0 [--window] [timesdrill|quadsolve] | $0 web" >&2; exit 2; }

# Builds the program for this system and starts it; $1 is the console
# window's option, --window or empty.
native() {
  local window=$1 program=${2:-timesdrill}
  [ $# -le 2 ] || usage
  case $program in
    timesdrill|quadsolve) ;;
    *) usage ;;
  esac
  if [ -z "$window" ] && desktop_session; then
    window=--window
  fi
  bash scripts/setup.sh $window run
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCONSOLE_WINDOW="$([ -n "$window" ] && echo ON || echo OFF)" >/dev/null
  cmake --build build --target "$program" >/dev/null
  exec "build/$program/$program"
}

# The site of both programs, served by scripts/serve-web.py: gzip where the
# browser accepts it, from a copy beside each file.
web() {
  [ $# -eq 0 ] || usage
  bash scripts/build-web.sh build-web/site
  echo "The programs are on http://127.0.0.1:8000/ (Ctrl+C stops the server)"
  exec python3 scripts/serve-web.py --compress --bind 127.0.0.1 --port 8000 build-web/site
}

case ${1:-} in
  web) shift; web "$@" ;;
  --window) shift; native --window "$@" ;;
  -*) usage ;;
  *) native "" "$@" ;;
esac
