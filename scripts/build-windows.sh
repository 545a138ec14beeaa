#!/usr/bin/env bash
# Cross-compiles both programs for 64-bit Windows with MinGW-w64:
#   scripts/build-windows.sh OUT
# gives OUT/quadsolve.exe, OUT/timesdrill.exe, OUT/console-arithmetic-windows.zip
# (both programs, a README for Windows users and the licence) and
# OUT/console-arithmetic.msi, the installer of the same files. Installs the
# cross compiler, the zip tool and wixl from Debian when run as root and
# they are missing; otherwise names them and stops. The build tree is
# OUT/build, so a second run builds only what changed. The same
# commit gives the same programs and zip, in any folder, time zone or umask.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

bash "$source_dir/scripts/setup.sh" windows

build=$out/build
cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-4}"

# strip writes the time of its run into the image unless SOURCE_DATE_EPOCH
# gives one: 0 is no time, as the linker leaves it, so that the same sources
# give the same programs. Each program is a pair: the .exe a window program,
# for Explorer, the Start menu and shortcuts; the .com a console program,
# which cmd and PowerShell start for the program's name. The zip holds both.
for program in quadsolve timesdrill; do
  for file in $program.exe $program.com; do
    SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$out/$file" "$build/$program/$file"
  done
done

# The zip's members are dated from the last commit (or SOURCE_DATE_EPOCH
# where it is set), as the Debian packages are; where the sources are no
# checkout git can read, from the changelog's latest entry.
epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ]; then
  epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) || epoch=
fi
if [ -z "$epoch" ]; then
  released=$(sed -n '/^ -- .*>  /{s///p;q}' "$source_dir/packaging/changelog")
  epoch=$(date -d "$released" +%s)
fi

# The zip: the programs, the README for Windows users and the licence, in a
# folder of their own; CR LF line ends for the text files, as Notepad has them.
# The same sources give the same zip: its members in name order, with fixed
# permissions, one date, no extra fields (-X), and the date written in UTC.
stage=$build/zip/console-arithmetic
rm -rf "$build/zip"
mkdir -p "$stage"
cp "$out"/quadsolve.{exe,com} "$out"/timesdrill.{exe,com} "$stage/"
sed 's/$/\r/' "$source_dir/packaging/windows/README.txt" >"$stage/README.txt"
if [ -f "$source_dir/LICENSE" ]; then
  sed 's/$/\r/' "$source_dir/LICENSE" >"$stage/LICENSE.txt"
else
  echo "warning: no LICENSE in $source_dir; the zip goes without it" >&2
fi
chmod 755 "$stage" "$stage"/*.exe "$stage"/*.com
chmod 644 "$stage"/*.txt
# A zip holds dates to two seconds, rounding an odd one up: the even second
# at or before the date is written as it is.
touch -d "@$((epoch / 2 * 2))" "$stage" "$stage"/*
rm -f "$out/console-arithmetic-windows.zip"
(
  cd "$build/zip"
  members=(console-arithmetic/)
  mapfile -t -O 1 members < <(find console-arithmetic -type f | LC_ALL=C sort)
  TZ=UTC zip -q -X "$out/console-arithmetic-windows.zip" "${members[@]}"
)

# The installer: the zip's files, installed for the user alone, with the
# programs' Start-menu shortcuts and icons. wixl writes a fresh package
# revision each time, so it is the one file whose bytes differ between runs.
# The console programs (.com) go in too where the build has put them beside
# the .exe files.
rm -f "$out/console-arithmetic.msi"
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
# The installer replaces any build of a version below the next one.
next_version=${version%.*}.$((${version##*.} + 1))
# wixl reads the files from the folder of the .wxs: one of their own.
msi=$build/msi
rm -rf "$msi"
mkdir -p "$msi"
cp "$source_dir/packaging/windows/console-arithmetic.wxs" "$stage"/* \
  "$build/packaging/windows/quadsolve.ico" "$build/packaging/windows/timesdrill.ico" "$msi/"
console_programs=no
if [ -f "$out/quadsolve.com" ] && [ -f "$out/timesdrill.com" ]; then
  cp "$out/quadsolve.com" "$out/timesdrill.com" "$msi/"
  console_programs=yes
fi
(cd "$msi" && wixl -a x64 -D "Version=$version" -D "NextVersion=$next_version" \
  -D "ConsolePrograms=$console_programs" \
  -o "$out/console-arithmetic.msi" console-arithmetic.wxs)
ls -l "$out"/*.exe "$out/console-arithmetic-windows.zip" "$out/console-arithmetic.msi"
