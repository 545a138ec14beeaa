#!/usr/bin/env bash
# What scripts/setup.sh would install, on a system where nothing is installed
# yet: its dry run with and without a desktop session, over ssh, with
# --window, for the tests, as root and as an ordinary user with and without
# sudo. The system is faked on PATH: id says who runs it, dpkg-query knows
# no package (or, once, every package) and sudo is there or not.
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail
setup=$1/scripts/setup.sh
bash=$(command -v bash)
scratch=$(mktemp -d /tmp/setup-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

terminal_only=(cmake ninja-build g++)
window_stack=(pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev fonts-dejavu-core
              libegl-mesa0 libgl1-mesa-dri libdbus-1-dev libatk1.0-dev libatk-bridge2.0-dev)
for_tests=(libgtest-dev faketime clang-16 xvfb weston mutter kwin-wayland xfwm4 lintian tmux xterm
           rxvt-unicode stterm kitty alacritty emacs-nox openssh-server zsh fish busybox
           at-spi2-core python3-pyatspi orca)

# A bin folder holding the fakes: USER_ID for id; every package installed
# when INSTALLED is "all", none otherwise; sudo where WITH_SUDO is set.
fake_system() {
  local bin=$scratch/bin-$RANDOM$RANDOM
  mkdir "$bin"
  printf '#!%s\n[ "$1" = -u ] && echo %s\n' "$bash" "$1" >"$bin/id"
  if [ "$2" = all ]; then
    printf '#!%s\nfor a in "$@"; do case $a in -*) ;; *) printf "%%s:install ok installed " "$a" ;; esac; done\n' \
      "$bash" >"$bin/dpkg-query"
    printf '#!%s\nexit 0\n' "$bash" >"$bin/npm"  # the browser tests' packages are there too
  else
    printf '#!%s\necho "dpkg-query: no packages found" >&2; exit 1\n' "$bash" >"$bin/dpkg-query"
  fi
  [ "$3" = sudo ] && printf '#!%s\nexit 99\n' "$bash" >"$bin/sudo"
  printf '#!%s\necho "apt-get must not run" >&2; exit 99\n' "$bash" >"$bin/apt-get"
  chmod +x "$bin"/*
  echo "$bin"
}

# setup USER_ID INSTALLED SUDO ENVIRONMENT... -- ARGUMENTS...: its output
# and, on the last line, its exit status.
setup() {
  local bin
  bin=$(fake_system "$1" "$2" "$3")
  shift 3
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  local status=0
  env -i PATH="$bin" "${environment[@]}" "$bash" "$setup" "$@" 2>&1 || status=$?
  echo "status $status"
}

# The packages named on the line that starts with $2, one a line, sorted;
# apt-get's options left out.
listed() { sed -n "s/^$2//p" <<<"$1" | tr ' ' '\n' | sed '/^$/d; /^-/d' | sort; }
sorted() { printf '%s\n' "$@" | sort; }
among() { [ -z "$(comm -13 <(listed "$1" "$2") <(sorted "${@:3}"))" ]; }
none_of() { [ -z "$(comm -12 <(listed "$1" "$2") <(sorted "${@:3}"))" ]; }

# As root, each session gets the terminal's tools, and the window's stack
# only where a desktop is: "window" or "terminal" and the note that says so.
while read -r what want environment; do
  read -ra environment <<<"$environment"
  out=$(setup 0 none nosudo "${environment[@]}" -- --dry-run run)
  [[ $out == *"status 0" ]] || fail "$what: $out"
  among "$out" "Would install: " "${terminal_only[@]}" || fail "$what: the terminal's tools missing from: $out"
  none_of "$out" "Would install: " "${for_tests[@]}" || fail "$what: a run would install the tests' packages: $out"
  notes=$(grep -c 'terminal-only' <<<"$out" || true)
  if [ "$want" = window ]; then
    among "$out" "Would install: " "${window_stack[@]}" || fail "$what: the window's stack missing from: $out"
    [ "$notes" = 0 ] || fail "$what: a window build called terminal-only: $out"
  else
    [ "$(listed "$out" "Would install: ")" = "$(sorted "${terminal_only[@]}")" ] ||
      fail "$what: a terminal-only run would install more: $out"
    [ "$notes" = 1 ] || fail "$what: not one line saying the build is terminal-only: $out"
  fi
done <<'CASES'
no-display terminal
text-console-with-a-TERM terminal TERM=linux
X-desktop window DISPLAY=:0
Wayland-desktop window WAYLAND_DISPLAY=wayland-0
Wayland-over-ssh window WAYLAND_DISPLAY=wayland-0 SSH_CONNECTION=x
X-forwarded-over-ssh terminal DISPLAY=localhost:10.0 SSH_CONNECTION=192.0.2.1_22_192.0.2.2_22
X-with-only-SSH_CLIENT terminal DISPLAY=:0 SSH_CLIENT=x
X-with-only-SSH_TTY terminal DISPLAY=:0 SSH_TTY=/dev/pts/0
CASES

# --window asks for the window over ssh too; the tests always need it.
out=$(setup 0 none nosudo DISPLAY=localhost:10.0 SSH_TTY=/dev/pts/0 -- --dry-run --window run)
among "$out" "Would install: " "${terminal_only[@]}" "${window_stack[@]}" || fail "--window: $out"
out=$(setup 0 none nosudo -- --dry-run test)
among "$out" "Would install: " "${terminal_only[@]}" "${window_stack[@]}" "${for_tests[@]}" || fail "test: $out"
! grep -q terminal-only <<<"$out" || fail "the tests' set-up called terminal-only: $out"

# An ordinary user gets root's command: the package lists updated first,
# through sudo where there is one; nothing runs.
for sudo in sudo nosudo; do
  for dry in --dry-run ""; do
    out=$(setup 1000 none $sudo -- $dry run)
    if [ "$sudo" = sudo ]; then
      command="sudo apt-get update && sudo apt-get install "
    else
      command="apt-get update && apt-get install "
      [[ $out != *sudo* ]] || fail "sudo suggested where there is none: $out"
    fi
    line=$(grep -F "$command" <<<"$out") || fail "$sudo: no '$command': $out"
    [ "$(listed "${line#*"$command"}" "")" = "$(sorted "${terminal_only[@]}")" ] || fail "$sudo: $out"
    [[ $out != *"must not run"* ]] || fail "$sudo: apt-get ran: $out"
    # A run gets what it asks for, not what the compiler recommends.
    [[ $line == *"apt-get install --no-install-recommends "* ]] || fail "$sudo: recommended packages too: $out"
    if [ -n "$dry" ]; then want=0; else want=1; fi
    [[ $out == *"status $want" ]] || fail "$sudo ${dry:-(no dry run)}: should end with $want: $out"
  done
done

# Everything there: nothing to do, for root and for anybody else.
for user in 0 1000; do
  out=$(setup $user all nosudo DISPLAY=:0 -- test)
  [ "$out" = "status 0" ] || fail "with everything installed, user $user got: $out"
done
echo "the set-up installs what each run needs"
