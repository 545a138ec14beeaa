#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed:
# installs what is missing when run as root, otherwise names it and stops.
set -euo pipefail

packages=(
  cmake ninja-build g++            # the build
  libgtest-dev libbenchmark-dev    # tests and benchmarks
  faketime                         # freezes the clock for the drill's end-to-end tests and bench/startup.sh
  clang-16 libclang-rt-16-dev      # the fuzz harnesses (libFuzzer)
  # The console window: its libraries and its font.
  pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev fonts-dejavu-core
  # The desktop tests: a virtual X server, the keyboard, the X core fonts of
  # the error box, zlib for the screenshots, the menu entries' check.
  xvfb xdotool x11-utils xfonts-base zlib1g-dev desktop-file-utils
)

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
