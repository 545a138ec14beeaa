#!/usr/bin/env bash
# Sets up, builds and starts one program: ./run.sh timesdrill  or  ./run.sh quadsolve
# ./run.sh web builds both for the web page and serves them on 127.0.0.1:8000.
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-timesdrill}
case "$program" in
  timesdrill|quadsolve) ;;
  web)
    bash scripts/build-web.sh build-web/site
    echo "The programs are on http://127.0.0.1:8000/ (python3's http.server; Ctrl+C stops it)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/site
    ;;
  *) echo "usage: $0 [timesdrill|quadsolve|web]" >&2; exit 2 ;;
esac
bash scripts/setup.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target "$program" >/dev/null
exec "build/$program/$program"
