#!/usr/bin/env bash
# Sets up, builds and starts one program: ./run.sh timesdrill  or  ./run.sh quadsolve
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-timesdrill}
case "$program" in
  timesdrill|quadsolve) ;;
  *) echo "usage: $0 [timesdrill|quadsolve]" >&2; exit 2 ;;
esac
bash scripts/setup.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target "$program" >/dev/null
exec "build/$program/$program"
