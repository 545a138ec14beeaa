#!/usr/bin/env bash
# Makes sure the Debian packages are installed that a run needs or that the
# whole test suite needs:
#   scripts/setup.sh [--dry-run] [--window] [run|test|web|windows]
# run: the compiler and the build tools for the terminal programs, and the
#      console window's libraries, its font and its graphics drivers only in
#      a desktop session or with --window;
# web: Emscripten, for the web page's build;
# windows: the MinGW-w64 cross compiler, zip and wixl, for the Windows build
#      and its installer (msitools reads the installer back in its test);
# test (the default): everything the tests and benchmarks need, the window's
#      stack, the web page's and the Windows build's included, and the npm
#      packages of the browser tests.
# As root it installs what is missing; otherwise it names the command that
# root runs, and stops. With --dry-run it only says what it would install.
set -euo pipefail
case ${BASH_SOURCE[0]} in
  */*) source "${BASH_SOURCE[0]%/*}/desktop_session.sh" ;;
  *) source ./desktop_session.sh ;;
esac

usage() { echo "usage: $0 [--dry-run] [--window] [run|test|web|windows]" >&2; exit 2; }
mode= dry_run= window=
for argument in "$@"; do
  case $argument in
    --dry-run) dry_run=1 ;;
    --window) window=1 ;;
    run|test|web|windows) [ -z "$mode" ] || usage; mode=$argument ;;
    *) usage ;;
  esac
done
[ -n "$mode" ] || mode=test
[ "$mode" = test ] && window=1
if [ "$mode" = run ] && [ -z "$window" ] && desktop_session; then
  window=1
fi

# Building and running the terminal programs. A run wants these alone: what
# they only recommend (the C library's development tools pull in X11 and
# fontconfig) is left out.
packages=(cmake ninja-build g++)
options=()
[ "$mode" = run ] && options=(--no-install-recommends)
# Emscripten, whose optimiser loads the JavaScript parser as a node module.
web=(emscripten node-acorn)
windows=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 zip wixl msitools)
if [ "$mode" = web ]; then
  packages=("${web[@]}")
elif [ "$mode" = windows ]; then
  packages=(cmake ninja-build "${windows[@]}")
elif [ -n "$window" ]; then
  # The console window's libraries and its font, the graphics drivers its
  # renderer uses on Wayland, and what shows it to screen readers (the
  # session bus's question, ATK and its bridge to the accessibility bus).
  packages+=(
    pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev libwayland-dev fonts-dejavu-core
    libegl-mesa0 libgl1-mesa-dri
    libdbus-1-dev libatk1.0-dev libatk-bridge2.0-dev
  )
else
  echo "No desktop session here: the build is terminal-only (--window adds the console window)." >&2
fi
if [ "$mode" = test ]; then
  packages+=(
    libgtest-dev libbenchmark-dev    # tests and benchmarks
    faketime                         # freezes the clock for the drill's end-to-end tests and bench/startup.sh
    clang-16 libclang-rt-16-dev      # the fuzz harnesses (libFuzzer)
    # The desktop tests: a virtual X server with a window manager, a Wayland
    # compositor, the keyboard and mouse, the selections, zlib for the
    # screenshots, the menu entries' check.
    xvfb openbox weston xdotool xclip x11-utils zlib1g-dev desktop-file-utils
    # A session bus that starts itself where none is set, as on many
    # desktops: the tests must pass with it there.
    dbus-x11
    # The Debian packages: their dependencies found in the binaries, lintian,
    # and the checkers of their manual pages, AppStream metadata and icons.
    dpkg-dev lintian man-db appstream libxml2-utils
    # The Windows zip read back by its test.
    unzip
    # The terminal tests: real terminal programs, a shell with job control,
    # and the locale data for a terminal in ISO-8859-1; more terminals (two
    # drawn with OpenGL, on Mesa's software renderer), an editor's terminal
    # and shell buffers, an ssh server of the tests' own, and more shells.
    tmux screen xterm bash locales
    rxvt-unicode stterm kitty alacritty emacs-nox openssh-server openssh-client
    zsh fish dash busybox
    # More desktops: a tiling compositor with its typing and screenshots,
    # tiling and plain X11 window managers.
    sway wtype grim i3-wm fluxbox
    # A window manager that minimises a dialogue apart from its window.
    icewm
    # More desktops: GNOME's and KDE's compositors used directly over
    # Wayland, and xfwm4 on X11, each under a session bus of its own, which
    # KDE's is also asked about its windows over.
    mutter kwin-wayland xfwm4 dbus-daemon dbus-bin
    # The window read by a screen reader: the accessibility bus, its reader
    # for the tests, and a screen reader's own log of its speech.
    at-spi2-core python3-pyatspi orca
    # The web page's build and its browser tests: Chromium and Firefox,
    # driven from node.
    "${web[@]}" chromium firefox-esr
    # The Windows build, and Wine to run it.
    "${windows[@]}" wine wine64
  )
  # A node from elsewhere brings its own npm, which Debian's would conflict with.
  command -v node >/dev/null || packages+=(nodejs npm)
fi

# What dpkg has installed among them, asked in one go.
installed=" $(dpkg-query -W -f='${Package}:${Status} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for package in "${packages[@]}"; do
  [[ $installed == *" $package:install ok installed "* ]] || missing+=("$package")
done

# The browser tests' npm packages, as pinned in tests/web/package-lock.json,
# installed again only when the lock file has changed since.
npm_packages() {
  [ "$mode" = test ] && [ -z "$dry_run" ] || return 0
  local tests_web=${BASH_SOURCE[0]%/*}/../tests/web
  [[ ${BASH_SOURCE[0]} == */* ]] || tests_web=../tests/web
  if [ ! -e "$tests_web/node_modules/.package-lock.json" ] ||
     [ "$tests_web/package-lock.json" -nt "$tests_web/node_modules/.package-lock.json" ]; then
    (cd "$tests_web" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  [ -z "$dry_run" ] || echo "Nothing to install."
  npm_packages
  exit 0
fi

# A fresh system's package lists are empty: the update comes first.
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  install="apt-get install ${options[*]:+${options[*]} }${missing[*]}"
  if command -v sudo >/dev/null; then
    echo "Install them with:  sudo apt-get update && sudo $install" >&2
  else
    echo "Install them as root with:  apt-get update && $install" >&2
  fi
  [ -n "$dry_run" ] && exit 0
  exit 1
fi
if [ -n "$dry_run" ]; then
  echo "Would install: ${missing[*]}"
  exit 0
fi
echo "Installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
npm_packages
