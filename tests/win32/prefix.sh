#!/usr/bin/env bash
# A fresh Wine prefix for the window tests of one test run: made once, since
# making one takes seconds. Exit status 77 (skipped) where Wine is missing.
set -e
source "$(dirname "$0")/../support/own_processes.sh"
prefix=$1
command -v wine >/dev/null && command -v wineserver >/dev/null || exit 77
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No display: the prefix is made without any window of Wine's own.
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
test -d "$prefix/drive_c/windows"
