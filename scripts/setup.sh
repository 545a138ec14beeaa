#!/usr/bin/env bash
# Makes sure the Debian packages are installed that running a program needs
# (scripts/setup.sh run) or that the whole test suite needs as well
# (scripts/setup.sh test): installs what is missing when run as root,
# otherwise names it and stops.
set -euo pipefail

mode=${1:-test}

# Building and running: the compiler, the build tools, the console window's
# libraries and its font, and the graphics drivers its renderer uses on
# Wayland.
packages=(
  cmake ninja-build g++
  pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev fonts-dejavu-core
  libegl-mesa0 libgl1-mesa-dri
)
if [ "$mode" = test ]; then
  packages+=(
    libgtest-dev libbenchmark-dev    # tests and benchmarks
    faketime                         # freezes the clock for the drill's end-to-end tests and bench/startup.sh
    clang-16 libclang-rt-16-dev      # the fuzz harnesses (libFuzzer)
    # The desktop tests: a virtual X server with a window manager, a Wayland
    # compositor, the keyboard and mouse, the selections, zlib for the
    # screenshots, the menu entries' check.
    xvfb openbox weston xdotool xclip x11-utils zlib1g-dev desktop-file-utils
    # The Debian package: its dependencies found in the binaries, lintian,
    # and the checkers of its manual pages, AppStream metadata and icons.
    dpkg-dev lintian man-db appstream libxml2-utils
    # The terminal tests: real terminal programs, a shell with job control,
    # and the locale data for a terminal in ISO-8859-1.
    tmux screen xterm bash locales
    sway wtype grim i3-wm fluxbox    # more desktops: a tiling compositor with its typing and screenshots, tiling and plain X11 window managers
  )
elif [ "$mode" != run ]; then
  echo "usage: $0 [run|test]" >&2
  exit 2
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
