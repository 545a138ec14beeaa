#!/usr/bin/env bash
# The Debian package: built with CPack from the build tree, installed with
# dpkg into a scratch root, its dependencies known to this system's package
# database, and the installed programs working from there.
# Usage: package_test.sh BUILD_DIR CPACK. Exits 77 (skipped) without dpkg.
set -euo pipefail
build=$1
cpack=$2
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || { echo "no dpkg: skipped"; exit 77; }

scratch=$(mktemp -d /tmp/package-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
package=$(ls "$scratch"/out/*.deb)

# Every dependency names a package this system has installed.
depends=$(dpkg-deb -f "$package" Depends)
IFS=',' read -ra names <<<"$depends"
for name in "${names[@]}"; do
  name=${name// /}
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $name is not an installed package"
done

# Installed into a root of its own, as dpkg installs it.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$package" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg could not install the package"; }
dpkg --root="$root" -s console-arithmetic | grep -q '^Status: install ok installed' ||
  fail "the package is not installed"

for program in timesdrill quadsolve; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not installed"
  [ -r "$root/usr/share/man/man1/$program.1" ] || fail "no manual page for $program"
  grep -q '^Terminal=false$' "$root/usr/share/applications/$program.desktop" ||
    fail "no desktop entry for $program"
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
