#!/usr/bin/env bash
# Two runs of the Windows build on the same sources, each in a folder of
# its own, at different times, in different time zones and under different
# umasks, give byte-identical programs and zips; the zip's members are dated
# from the last commit, listed in order, with fixed permissions.
#   reproducible_test.sh SOURCE
# Exits 77 (skipped) where MinGW-w64, zip or unzip is missing.
set -uo pipefail
source "$(dirname "$0")/../support/own_processes.sh"

[ $# -eq 1 ] || { echo "usage: $0 SOURCE" >&2; exit 2; }
source_dir=$1
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-strip zip unzip; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

# build NAME ZONE UMASK: one run of the build script into its own folder.
build() {
  local name=$1 zone=$2 mask=$3
  (umask "$mask" && TZ=$zone "$source_dir/scripts/build-windows.sh" "$own_folder/$name") \
    >"$own_folder/$name.log" 2>&1 || { cat "$own_folder/$name.log"; fail "the $name build failed"; }
}
build first UTC 022
build second Pacific/Kiritimati 077

# The programs as linked, as stripped for the zip, and the zip.
zip_name=console-arithmetic-windows.zip
for file in build/quadsolve/quadsolve.exe build/quadsolve/quadsolve.com \
            build/timesdrill/timesdrill.exe build/timesdrill/timesdrill.com \
            quadsolve.exe quadsolve.com timesdrill.exe timesdrill.com "$zip_name"; do
  cmp "$own_folder/first/$file" "$own_folder/second/$file" ||
    fail "two builds of the same sources give different $file"
done
echo "two builds give the same programs, linked and stripped, and the same $zip_name"

# The members: the folder, then its files in name order, each dated from
# the last commit (to the two seconds a zip's dates have, in UTC), folders
# and programs rwxr-xr-x, text rw-r--r--.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null)}
if [ -n "$epoch" ]; then
  date=$(TZ=UTC date -d "@$((epoch / 2 * 2))" +%Y%m%d.%H%M%S)
  expected="drwxr-xr-x $date console-arithmetic/
-rw-r--r-- $date console-arithmetic/LICENSE.txt
-rw-r--r-- $date console-arithmetic/README.txt
-rwxr-xr-x $date console-arithmetic/quadsolve.com
-rwxr-xr-x $date console-arithmetic/quadsolve.exe
-rwxr-xr-x $date console-arithmetic/timesdrill.com
-rwxr-xr-x $date console-arithmetic/timesdrill.exe"
  actual=$(TZ=UTC unzip -Z -T "$own_folder/first/$zip_name" | awk 'NF == 8 && $1 ~ /^[d-]/ { print $1, $(NF-1), $NF }')
  [ "$actual" = "$expected" ] ||
    fail "the zip's members are$(printf '\n%s' "$actual")
rather than$(printf '\n%s' "$expected")"
  echo "the zip's members are in order, dated $date UTC, with fixed permissions"
else
  echo "no commit to date the members by: their dates are not checked"
fi
