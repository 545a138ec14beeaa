#!/usr/bin/env bash
# The Debian package, built with CPack from the build tree, and one check of
# it a run:
#   installs  dpkg installs it into a scratch root; its dependencies are
#             installed packages, taken from the binaries; the programs, their
#             manual pages, menu entries, metadata and icons are in place, and
#             the installed programs work from there
#   lintian   lintian has nothing to report on it: no error, warning or info
#   metadata  its manual pages, menu entries, AppStream metadata and SVG icons
#             pass their own checkers
# Usage: package_test.sh BUILD_DIR CPACK CHECK. Exits 77 (skipped) when a
# tool that the check needs is missing.
set -euo pipefail
build=$1
cpack=$2
check=$3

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
  *) echo "usage: $0 BUILD_DIR CPACK installs|lintian|metadata" >&2; exit 2 ;;
esac

scratch=$(mktemp -d /tmp/package-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
package=$(ls "$scratch"/out/*.deb)
programs=(timesdrill quadsolve)
metainfo_prefix=example.c_seed_67f1ad20
share=usr/share

if [ "$check" = lintian ]; then
  status=0
  report=$(lintian --fail-on error,warning,info --display-info "$package" 2>"$scratch/lintian.log") || status=$?
  if [ "$status" -ne 0 ] || [ -n "$report" ]; then
    echo "$report"
    cat "$scratch/lintian.log"
    fail "lintian reports on the package (exit status $status)"
  fi
  echo "lintian has nothing to report on $(basename "$package")"
  exit 0
fi

if [ "$check" = metadata ]; then
  root=$scratch/root
  dpkg-deb -x "$package" "$root"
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
  echo "the metadata of $(basename "$package") passes its checkers"
  exit 0
fi

# Every dependency names a package this system has installed; the libraries
# among them are the binaries' own, with the versions their symbols need, and
# the C++ runtime is not one of them where the build links it in
# (CXX_RUNTIME_LINKED_IN=1).
depends=$(dpkg-deb -f "$package" Depends)
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  name=${entry%%(*}
  name=${name// /}
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $name is not an installed package"
done
for library in libc6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 libx11-6; do
  [[ ", $depends" == *", $library ("* || ", $depends," == *", $library,"* ]] ||
    fail "the dependencies found in the binaries lack $library: $depends"
done
[[ $depends == *"libc6 (>= "* ]] || fail "libc6 comes without the version the binaries need: $depends"
if [ "${CXX_RUNTIME_LINKED_IN:-}" = 1 ]; then
  [[ $depends != *libstdc++* && $depends != *libgcc* ]] || fail "the linked-in C++ runtime is a dependency: $depends"
fi

# Installed into a root of its own, as dpkg installs it.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$package" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg could not install the package"; }
dpkg --root="$root" -s console-arithmetic | grep -q '^Status: install ok installed' ||
  fail "the package is not installed"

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
for document in copyright changelog.gz; do
  [ -r "$root/$share/doc/console-arithmetic/$document" ] || fail "no $document in the package's documentation"
done
plugin=$(dpkg --root="$root" -L console-arithmetic | grep '/console-window\.so$')
[ -r "$root$plugin" ] || fail "the window plugin is not installed"
if ldd "$root$plugin" | grep -q 'not found'; then
  ldd "$root$plugin"
  fail "the window plugin needs a library that is not there"
fi

# A script that pipes answers in gets the terminal's transcript.
transcript=$(printf '1\n-3\n2\n' | setsid "$root/usr/bin/quadsolve")
[[ $transcript == *"The roots of this equation are   2.0000000000E+00   1.0000000000E+00"* ]] ||
  fail "the installed quadsolve wrote: $transcript"
echo "package installs: $(basename "$package")"
