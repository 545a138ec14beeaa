#!/usr/bin/env bash
# What the web page's build and its browser tests need: Emscripten and the
# JavaScript parser its optimiser loads, Chromium, node with npm, and the
# npm packages of tests/web (puppeteer-core and axe-core, as pinned in its
# package-lock.json). Installs what is missing when run as root, otherwise
# names it and stops. Debian's nodejs and npm are installed only where no
# node is there at all: a node from elsewhere brings its own npm.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(emscripten node-acorn chromium)
command -v node >/dev/null || packages+=(nodejs npm)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi

# The npm packages, again only when the lock file changed since.
if [ ! -e tests/web/node_modules/.package-lock.json ] ||
   [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
