#!/usr/bin/env bash
# The two Debian packages, built with CPack from the build tree, and one
# check of them a run:
#   installs      dpkg installs the programs' package into a scratch root that
#                 has the C library and nothing else, and the window's package
#                 beside it once its libraries and font are there (not before,
#                 nor without the programs' package); the files are in place
#                 and the installed programs work from there
#   lintian       lintian has nothing at all to report on either package
#   metadata      the manual pages, menu entries, AppStream metadata and SVG
#                 icons pass their own checkers
#   reproducible  a second build of the same sources, in another folder,
#                 gives byte-identical packages
# Usage: package_test.sh BUILD_DIR CPACK CHECK. Exits 77 (skipped) when a
# tool that the check needs is missing.
set -euo pipefail
build=$1
cpack=$2
check=$3
# dpkg looks for ldconfig and its other helpers on PATH, which an ordinary
# user's PATH lacks.
export PATH=$PATH:/usr/sbin:/sbin

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
  done
}
need dpkg dpkg-deb dpkg-shlibdeps
case $check in
  installs) ;;
  lintian) need lintian ;;
  metadata) need man lexgrog desktop-file-validate appstreamcli xmllint ;;
  reproducible) need cmake ;;
  *) echo "usage: $0 BUILD_DIR CPACK installs|lintian|metadata|reproducible" >&2; exit 2 ;;
esac

source "$(dirname "$0")/../support/own_processes.sh"
scratch=$own_folder
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack could not build the packages"; }
base=$(ls "$scratch"/out/console-arithmetic_*.deb)
window=$(ls "$scratch"/out/console-arithmetic-window_*.deb)
programs=(timesdrill quadsolve)
metainfo_prefix=example.c_seed_67f1ad20
share=usr/share

if [ "$check" = reproducible ]; then
  # The same sources configured as the tested build was, built in a folder
  # of another name at another time.
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  again=$scratch/another-build
  cmake -S "$source_dir" -B "$again" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF \
    >"$scratch/again.log" 2>&1 && cmake --build "$again" -j 4 >>"$scratch/again.log" 2>&1 &&
    "$cpack" -G DEB -B "$scratch/again-out" --config "$again/CPackConfig.cmake" >>"$scratch/again.log" 2>&1 ||
    { cat "$scratch/again.log"; fail "the second build failed"; }
  for package in "$base" "$window"; do
    cmp "$package" "$scratch/again-out/$(basename "$package")" ||
      fail "two builds of the same sources give different $(basename "$package")"
  done
  echo "two builds give the same $(basename "$base") and $(basename "$window")"
  exit 0
fi

if [ "$check" = lintian ]; then
  # Not a tag of any level, pedantic and informational ones included; the
  # window package's overrides are for what the split itself causes.
  for package in "$base" "$window"; do
    status=0
    report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$package" 2>"$scratch/lintian.log") ||
      status=$?
    if [ "$status" -ne 0 ] || [ -n "$report" ]; then
      echo "$report"
      cat "$scratch/lintian.log"
      fail "lintian reports on $(basename "$package") (exit status $status)"
    fi
    echo "lintian has nothing to report on $(basename "$package")"
  done
  exit 0
fi

if [ "$check" = metadata ]; then
  root=$scratch/root
  dpkg-deb -x "$base" "$root"
  dpkg-deb -x "$window" "$root"
  for program in "${programs[@]}"; do
    page=$root/$share/man/man1/$program.1.gz
    # The manual page formats without a warning, as lintian formats it, and
    # its NAME section gives the whatis line.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
      fail "man cannot format $page: $warnings"
    [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"
    lexgrog "$page" | grep -q ": \"$program - " || fail "no whatis line in $program.1: $(lexgrog "$page")"

    entry=$root/$share/applications/$program.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $program.desktop"

    svg=$root/$share/icons/hicolor/scalable/apps/$program.svg
    xmllint --noout "$svg" || fail "$program.svg is not well-formed XML"
    [ "$(xmllint --xpath 'local-name(/*)' "$svg")" = svg ] || fail "$program.svg is not an SVG image"
  done
  # Every metadata file valid, and each names a menu entry that is there.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the AppStream metadata"
  echo "the metadata of $(basename "$base") and $(basename "$window") passes its checkers"
  exit 0
fi

# A package's dependencies, one name a line, without versions or
# alternatives.
names() {
  dpkg-deb -f "$1" "$2" | tr ',' '\n' | sed 's/[(|].*//; s/ //g' | sed '/^$/d' | sort
}
version=$(dpkg-deb -f "$base" Version)

# Whether the lines of $2 are all among those of $1.
among() { [ -z "$(comm -13 <(echo "$1") <(echo "$2"))" ]; }

# The programs need the C library alone, at the version their symbols need,
# where the build links the C++ runtime in (CXX_RUNTIME_LINKED_IN=1; a
# sanitized build needs its runtimes too); the window's package is only
# suggested.
base_needs=$(names "$base" Depends)
if [ "${CXX_RUNTIME_LINKED_IN:-}" = 1 ]; then
  [ "$base_needs" = libc6 ] || fail "the programs' package depends on more than libc6: $(dpkg-deb -f "$base" Depends)"
fi
[[ ", $(dpkg-deb -f "$base" Depends)" == *", libc6 (>= "* ]] ||
  fail "libc6 comes without the version the binaries need: $(dpkg-deb -f "$base" Depends)"
[ "$(names "$base" Suggests)" = console-arithmetic-window ] ||
  fail "the programs' package does not suggest the window's: $(dpkg-deb -f "$base" Suggests)"
[ -z "$(dpkg-deb -f "$base" Recommends)" ] || fail "the programs' package recommends $(dpkg-deb -f "$base" Recommends)"

# The window: the programs of the same version, the libraries the plugins
# load (taken from them: the window's, and the screen readers' ATK with its
# bridge), the font; the GL drivers for Wayland recommended.
window_depends=$(dpkg-deb -f "$window" Depends)
window_needs=$(names "$window" Depends)
[[ ", $window_depends," == *", console-arithmetic (= $version),"* ]] ||
  fail "the window's package does not depend on console-arithmetic (= $version): $window_depends"
expected=$(printf '%s\n' console-arithmetic fonts-dejavu-core libc6 libfontconfig1 libsdl2-2.0-0 \
  libsdl2-ttf-2.0-0 libwayland-client0 libx11-6 libdbus-1-3 libatk1.0-0 libatk-bridge2.0-0 libglib2.0-0 | sort)
if [ "${CXX_RUNTIME_LINKED_IN:-}" = 1 ]; then
  [ "$window_needs" = "$expected" ] || fail "the window's package depends on: $window_depends"
else
  among "$window_needs" "$expected" || fail "the window's package depends on: $window_depends"
fi
[ "$(names "$window" Recommends)" = "$(printf '%s\n' libegl-mesa0 libgl1-mesa-dri)" ] ||
  fail "the window's package recommends: $(dpkg-deb -f "$window" Recommends)"

# A scratch root whose dpkg knows the given packages as installed, in this
# system's versions, and nothing else: dpkg then installs a package there
# only when its dependencies are among them.
make_root() {
  local root=$1
  shift
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  for name in $(printf '%s\n' "$@" | sort -u); do
    dpkg-query -s "$name" 2>/dev/null | grep -E '^(Package|Status|Priority|Architecture|Multi-Arch|Version|Provides):' \
      >>"$root/var/lib/dpkg/status" || fail "$name is not installed here, so it cannot stand in a scratch root"
    echo >>"$root/var/lib/dpkg/status"
  done
}
install_into() {
  dpkg --root="$1" --force-not-root --log=/dev/null -i "${@:2}" >"$scratch/dpkg.log" 2>&1
}
read -ra programs_need <<<"$(tr '\n' ' ' <<<"$base_needs")"
read -ra libraries <<<"$(grep -vx console-arithmetic <<<"$window_needs" | tr '\n' ' ')"

# The window's package does not go in without the programs', nor without
# its libraries.
make_root "$scratch/no-programs" "${libraries[@]}"
! install_into "$scratch/no-programs" "$window" || fail "the window's package installs without console-arithmetic"
make_root "$scratch/no-libraries" "${programs_need[@]}"
install_into "$scratch/no-libraries" "$base" || { cat "$scratch/dpkg.log"; fail "dpkg could not install the programs' package"; }
! install_into "$scratch/no-libraries" "$window" || fail "the window's package installs without its libraries"

# With the C library alone the programs install and run; started as from
# the desktop, they say which package the window is in.
root=$scratch/root
make_root "$root" "${programs_need[@]}"
install_into "$root" "$base" || { cat "$scratch/dpkg.log"; fail "dpkg could not install the programs' package"; }
dpkg --root="$root" -s console-arithmetic | grep -q '^Status: install ok installed' ||
  fail "the programs' package is not installed"
transcript=$(printf '1\n-3\n2\n' | setsid "$root/usr/bin/quadsolve")
[[ $transcript == *"The roots of this equation are   2.0000000000E+00   1.0000000000E+00"* ]] ||
  fail "the installed quadsolve wrote: $transcript"
status=0
said=$(DISPLAY=:97 setsid "$root/usr/bin/timesdrill" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" = 255 ] && [[ $said == *console-window.so*console-arithmetic-window* ]] ||
  fail "started as from the desktop without the window's package, timesdrill ended with $status: $said"

# The window's package beside it, once its libraries are there.
root=$scratch/root-window
make_root "$root" "${programs_need[@]}" "${libraries[@]}"
install_into "$root" "$base" "$window" || { cat "$scratch/dpkg.log"; fail "dpkg could not install both packages"; }
for package in console-arithmetic console-arithmetic-window; do
  dpkg --root="$root" -s $package | grep -q '^Status: install ok installed' || fail "$package is not installed"
done

# A PNG's width and height, from its header.
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; return; }
  local bytes
  read -ra bytes < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((bytes[0] << 24) + (bytes[1] << 16) + (bytes[2] << 8) + bytes[3]))x$(((bytes[4] << 24) + (bytes[5] << 16) + (bytes[6] << 8) + bytes[7]))"
}

for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not installed"
  gzip -t "$root/$share/man/man1/$program.1.gz" 2>/dev/null || fail "no compressed manual page for $program"
  entry=$root/$share/applications/$program.desktop
  grep -q '^Terminal=false$' "$entry" || fail "no desktop entry for $program"
  grep -q "^Icon=$program\$" "$entry" || fail "the desktop entry does not name the icon $program"
  grep -q '^Keywords=.' "$entry" || fail "the desktop entry of $program has no keywords"
  metainfo=$root/$share/metainfo/$metainfo_prefix.$program.metainfo.xml
  grep -q "<icon type=\"stock\">$program</icon>" "$metainfo" || fail "no metadata naming the icon $program"

  # The icon in the hicolor theme: scalable, and each size a menu asks for.
  icons=$root/$share/icons/hicolor
  grep -q '<svg' "$icons/scalable/apps/$program.svg" 2>/dev/null || fail "no scalable icon for $program"
  for size in 16 24 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/$program.png
    [ -r "$png" ] || fail "no ${size}x$size icon for $program"
    [ "$(png_size "$png")" = "${size}x$size" ] || fail "$png is $(png_size "$png"), not ${size}x$size"
  done
done
for package in console-arithmetic console-arithmetic-window; do
  for document in copyright changelog.gz; do
    [ -r "$root/$share/doc/$package/$document" ] || fail "no $document in the documentation of $package"
  done
done
plugin=$(dpkg --root="$root" -L console-arithmetic-window | grep '/console-window\.so$')
[ -r "$root$plugin" ] || fail "the window plugin is not installed"
if ldd "$root$plugin" | grep -q 'not found'; then
  ldd "$root$plugin"
  fail "the window plugin needs a library that is not there"
fi

echo "packages install: $(basename "$base") $(basename "$window")"
