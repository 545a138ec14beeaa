#!/usr/bin/env bash
# The Windows installer under Wine, in a Wine prefix of the test's own:
#   installer_test.sh WINDIR LINUXDIR
# installs WINDIR/console-arithmetic.msi for the user with msiexec /qn, finds
# the programs and the Start-menu shortcuts, the shortcuts leading to them,
# the entry under the installed apps, runs the installed quadsolve.exe piped
# against the Linux build, installs a second build of the same version over
# it, then removes it all with msiexec /x and finds nothing left. Exits 77 (skipped) where Wine or msitools is missing.
set -uo pipefail
source "$(dirname "$0")/../support/own_processes.sh"

windir=$1 linuxdir=$2
skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v wine >/dev/null && command -v wineserver >/dev/null || skip "wine is not installed"
command -v msiinfo >/dev/null && command -v wixl >/dev/null || skip "msitools is not installed"
msi=$windir/console-arithmetic.msi
[ -f "$msi" ] || { echo "FAIL: the build made no installer, $msi"; exit 1; }

export WINEPREFIX=$own_folder/prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# The prefix's server, and every program of it, ends with the test.
at_exit 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null'
wineboot -i >/dev/null 2>&1
# The prefix is written once the server that made it has gone.
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: wineboot made no prefix"; exit 1; }

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# reg_value KEY NAME: the data of a registry value, empty where there is none.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# The places under the installed apps where msiexec lists a product: the
# user's own, and the machine's (where Wine lists a per-user install too).
uninstall_keys=(
  'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
)

# The package asks for no administrator rights: no ALLUSERS, and the
# summary's word count says that it needs no elevation (8) and is
# compressed (2).
properties=$(msiinfo export "$msi" Property | tr -d '\r')
product_code=$(sed -n 's/^ProductCode\t//p' <<<"$properties")
[[ $product_code =~ ^\{[0-9A-F-]{36}\}$ ]] || fail "no product code in the package: '$product_code'"
grep -q '^ALLUSERS' <<<"$properties" && fail "the package sets ALLUSERS: an install for all users"
word_count=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
[ -n "$word_count" ] && (( word_count & 8 )) || fail "the package asks for elevation (word count '$word_count')"
# The installer's registration of a product is under its code, packed: each
# group's hexadecimal digits reversed, those of the last two groups pair by
# pair.
packed_code() {
  local hex=${1//[\{\}-]/} out='' i
  for range in 0:8 8:4 12:4; do
    local group=${hex:${range%:*}:${range#*:}}
    for ((i = ${#group} - 1; i >= 0; i--)); do out+=${group:i:1}; done
  done
  for ((i = 16; i < 32; i += 2)); do out+=${hex:i+1:1}${hex:i:1}; done
  printf '%s' "$out"
}

wine msiexec /i "$(windows_path "$msi")" /qn
status=$?
[ "$status" = 0 ] || { echo "FAIL: msiexec /i ended with $status"; exit 1; }

shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
local_appdata=$(reg_value "$shell_folders" 'Local AppData')
start_menu=$(reg_value "$shell_folders" Programs)
[ -n "$local_appdata" ] && [ -n "$start_menu" ] || { echo "FAIL: no user shell folders"; exit 1; }
install_dir_w="$local_appdata\\Programs\\Console arithmetic"
install_dir=$(unix_path "$install_dir_w")
menu_dir=$(unix_path "$start_menu\\Console arithmetic")

files=(quadsolve.exe timesdrill.exe README.txt LICENSE.txt)
# The console programs go with the window programs where the build made them.
[ -f "$windir/quadsolve.com" ] && files+=(quadsolve.com timesdrill.com)
for file in "${files[@]}"; do
  if [ ! -f "$install_dir/$file" ]; then
    fail "$file is not installed in $install_dir_w"
  elif [ "$file" != "${file%.exe}" ] || [ "$file" != "${file%.com}" ]; then
    cmp -s "$install_dir/$file" "$windir/$file" || fail "the installed $file is not the build's"
  fi
done

# lnk_target FILE: the path a shell link leads to, read from its link
# information (the local base path), after the link's header (76 bytes)
# and its list of item IDs.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
lnk_target() {
  local flags position base
  flags=$(u32 "$1" 20)
  position=76
  (( flags & 1 )) && position=$((78 + $(u16 "$1" 76)))
  (( flags & 2 )) || return 1
  base=$(u32 "$1" $((position + 16)))
  tail -c +$((position + base + 1)) "$1" | head -c 520 | tr '\0' '\n' | head -1
}
while IFS='|' read -r program description; do
  link=$menu_dir/$program.lnk
  if [ ! -f "$link" ]; then
    fail "no Start-menu shortcut $program.lnk"
    continue
  fi
  target=$(lnk_target "$link")
  [ "$target" = "$install_dir_w\\$program.exe" ] ||
    fail "$program.lnk leads to '$target', not to the installed $program.exe"
  # Its strings are counted, the count a character wide: one may show.
  strings -el "$link" | grep -Eq "^.?$description\$" ||
    fail "$program.lnk has not the description '$description'"
  # Its icon: the program's own, a copy the installer keeps.
  icon=$(strings -el "$link" | grep -o '[A-Z]:\\.*\.ico$' | head -1)
  [ -n "$icon" ] && cmp -s "$(unix_path "$icon")" "$windir/build/packaging/windows/$program.ico" ||
    fail "$program.lnk has not the program's icon ('$icon')"
done <<'TABLE'
quadsolve|Solves one quadratic equation
timesdrill|Poses one multiplication problem
TABLE

# The entry under the installed apps: its name, publisher, version, icon,
# and the command that removes it.
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
listed=
for key in "${uninstall_keys[@]}"; do
  name=$(reg_value "$key\\$product_code" DisplayName)
  [ -n "$name" ] || continue
  listed=$key
  [ "$name" = "Console arithmetic" ] || fail "listed as '$name'"
  [ "$(reg_value "$key\\$product_code" Publisher)" = "Console arithmetic maintainers" ] ||
    fail "no publisher under the installed apps"
  [ "$(reg_value "$key\\$product_code" DisplayVersion)" = "$version" ] ||
    fail "not listed with version $version"
  reg_value "$key\\$product_code" UninstallString | grep -iqF "msiexec.exe /x$product_code" ||
    fail "the entry is not removed by msiexec"
done
[ -n "$listed" ] || fail "not listed under the installed apps"
products='HKCU\Software\Microsoft\Installer\Products'
product_icon=$(reg_value "$products\\$(packed_code "$product_code")" ProductIcon)
[ -n "$product_icon" ] && cmp -s "$(unix_path "$product_icon")" "$windir/build/packaging/windows/quadsolve.ico" ||
  fail "the entry under the installed apps has not quadsolve's icon ('$product_icon')"

# The installed program runs the piped dialogue as the Linux build does.
answers=$'1\n2\n1\n'
printf '%s' "$answers" | wine "$install_dir/quadsolve.exe" >"$own_folder/windows.out" 2>/dev/null
got=$?
printf '%s' "$answers" | "$linuxdir/quadsolve/quadsolve" >"$own_folder/linux.out" 2>/dev/null
linux=$?
[ "$got" = "$linux" ] || fail "the installed quadsolve.exe ended with $got, Linux's with $linux"
[ -s "$own_folder/linux.out" ] && cmp -s <(tr -d '\r' <"$own_folder/windows.out") "$own_folder/linux.out" ||
  fail "the installed quadsolve.exe's transcript is not Linux's"

# Another build of the same version, as a second run of the build script
# makes it (a package of a product code of its own), replaces the one
# installed rather than going beside it.
again=$own_folder/again
cp -r "$windir/build/msi" "$again"
console_programs=no
[ -f "$again/quadsolve.com" ] && console_programs=yes
(cd "$again" && wixl -a x64 -D "Version=$version" -D "NextVersion=${version%.*}.$((${version##*.} + 1))" \
  -D "ConsolePrograms=$console_programs" -o again.msi console-arithmetic.wxs 2>/dev/null) ||
  fail "wixl made no second package"
again_code=$(msiinfo export "$again/again.msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
[ "$again_code" != "$product_code" ] || fail "the second build has the same product code"
wine msiexec /i "$(windows_path "$again/again.msi")" /qn
status=$?
[ "$status" = 0 ] || fail "msiexec /i of the second build ended with $status"
[ -n "$(reg_value "$listed\\$again_code" DisplayName)" ] || fail "the second build is not listed"
wine reg query "$listed\\$product_code" >/dev/null 2>&1 && fail "the first build is still listed beside the second"
wine reg query "$products\\$(packed_code "$product_code")" >/dev/null 2>&1 &&
  fail "the first build is still registered beside the second"
[ -f "$install_dir/quadsolve.exe" ] || fail "quadsolve.exe is gone once the second build is installed"

wine msiexec /x "$(windows_path "$again/again.msi")" /qn
status=$?
[ "$status" = 0 ] || fail "msiexec /x ended with $status"
[ ! -e "$install_dir" ] || fail "left after removal: $(find "$install_dir" | tr '\n' ' ')"
[ ! -e "$menu_dir" ] || fail "left after removal: $(find "$menu_dir" | tr '\n' ' ')"
for key in "${uninstall_keys[@]}"; do
  for code in "$product_code" "$again_code"; do
    wine reg query "$key\\$code" >/dev/null 2>&1 && fail "$code still listed under $key"
  done
done
wine reg query 'HKCU\Software\Console arithmetic' >/dev/null 2>&1 &&
  fail "the registry key HKCU\\Software\\Console arithmetic is left"
wine reg query "$products\\$(packed_code "$again_code")" >/dev/null 2>&1 &&
  fail "the installer's registration of the product is left"

[ "$failures" -eq 0 ] || exit 1
