#!/usr/bin/env bash
# The README for Windows users against what the programs do: its examples
# run as it says, with the results it quotes; it names every exit status the
# programs end with; and it is written for users, with no build terms.
#   readme_test.sh README QUADSOLVE
# QUADSOLVE is the build for this machine, whose piped dialogue the Windows
# build's is (the Wine tests compare the two).
set -uo pipefail
source "$(dirname "$0")/../support/own_processes.sh"

[ $# -eq 2 ] || { echo "usage: $0 README QUADSOLVE" >&2; exit 2; }
readme=$1 quadsolve=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Text as one line, runs of blanks as one space.
flat() { tr '\r\n' '  ' | tr -s ' '; }
text=$(flat <"$readme")

# "echo 1 -3 2 | quadsolve": the program's own line for x^2 = 0, as the
# README quotes it.
grep -q '^    echo 1 -3 2 | quadsolve$' "$readme" || fail "no 'echo 1 -3 2 | quadsolve' example"
quoted=$(grep -o '"This equation[^"]*"' <<<"$text" | tr -d '"')
printed=$(echo 1 -3 2 | "$quadsolve" | flat)
if [ -z "$quoted" ]; then
  fail "the README quotes no result of 'echo 1 -3 2 | quadsolve'"
elif [[ "$printed" != *"$quoted"* ]]; then
  fail "echo 1 -3 2 | quadsolve prints '$printed', not the quoted '$quoted'"
fi

# The answers.txt of the README, as its block of indented lines, gives the
# roots it names.
answers=$own_folder/answers.txt
sed -n '/answers\.txt:$/,/^and run/p' "$readme" | sed -n 's/^    //p' >"$answers"
[ "$(flat <"$answers")" = "1 -3 2 " ] || fail "the README's answers.txt is '$(flat <"$answers")'"
grep -q 'which writes the roots 2 and 1\.' "$readme" || fail "the README names no roots for answers.txt"
printed=$("$quadsolve" <"$answers" | flat)
[[ "$printed" == *"The roots of this equation are 2.0000000000E+00 1.0000000000E+00"* ]] ||
  fail "quadsolve < answers.txt prints '$printed'"

# Which file to double-click, and the shells' examples through the console
# program: a command line that names the window program would give the
# shell back at once, the dialogue in a window.
grep -q 'double-click quadsolve\.exe or timesdrill\.exe' <<<"$text" ||
  fail "the README does not say to double-click quadsolve.exe or timesdrill.exe"
grep -q 'quadsolve\.com and timesdrill\.com' <<<"$text" || fail "the README does not name the .com programs"
commands=$(grep -E '^ {4,}.*(quadsolve|timesdrill)' "$readme")
[ -n "$commands" ] || fail "the README has no command-line examples"
if grep -E '(quadsolve|timesdrill)\.exe' <<<"$commands"; then
  fail "a command-line example names the window program"
fi

# Every status a run can end with, in the list of exit statuses.
statuses=$(sed -n '/^Exit status/,/^$/p' "$readme" | flat)
for status in 0 106 200 203 255; do
  [[ " $statuses " =~ [^0-9]${status}[^0-9] ]] || fail "the exit statuses leave out $status"
done

# Words of the build, not of its users.
for term in _WIN32_WINNT WINVER 0x0A00 MinGW CMake toolchain; do
  grep -qi -- "$term" "$readme" && fail "the README speaks of '$term'"
done

[ "$failures" = 0 ] || exit 1
echo "README.txt's examples, statuses and words check out"
