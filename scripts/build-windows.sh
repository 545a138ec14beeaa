#!/usr/bin/env bash
# Cross-compiles both programs for 64-bit Windows with MinGW-w64:
#   scripts/build-windows.sh OUT
# gives OUT/quadsolve.exe, OUT/timesdrill.exe and OUT/console-arithmetic-windows.zip
# (both programs, a README for Windows users and the licence). Installs the
# cross compiler and the zip tool from Debian when run as root and they are
# missing; otherwise names them and stops. The build tree is OUT/build, so a
# second run builds only what changed.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

packages=(cmake ninja-build g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 zip)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi

build=$out/build
cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-4}"

for program in quadsolve timesdrill; do
  x86_64-w64-mingw32-strip -o "$out/$program.exe" "$build/$program/$program.exe"
done

# The zip: the programs, the README for Windows users and the licence, in a
# folder of their own; CR LF line ends for the text files, as Notepad has them.
stage=$build/zip/console-arithmetic
rm -rf "$build/zip"
mkdir -p "$stage"
cp "$out/quadsolve.exe" "$out/timesdrill.exe" "$stage/"
sed 's/$/\r/' "$source_dir/packaging/windows/README.txt" >"$stage/README.txt"
if [ -f "$source_dir/LICENSE" ]; then
  sed 's/$/\r/' "$source_dir/LICENSE" >"$stage/LICENSE.txt"
else
  echo "warning: no LICENSE in $source_dir; the zip goes without it" >&2
fi
rm -f "$out/console-arithmetic-windows.zip"
(cd "$build/zip" && zip -q -X -r "$out/console-arithmetic-windows.zip" console-arithmetic)
ls -l "$out"/*.exe "$out/console-arithmetic-windows.zip"
