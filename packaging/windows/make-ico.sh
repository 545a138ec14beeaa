#!/bin/sh
# Writes a Windows icon file (.ico) that holds the given square PNG renders
# as they stand, one image per size: make-ico.sh OUT.ico SIZE:FILE.png ...
# (a size of 256 is written as 0, as the format has it).
set -eu
out=$1
shift

# A number as little-endian bytes: byte VALUE, le16 VALUE, le32 VALUE.
byte() { printf "\\$(printf '%03o' "$1")"; }
le16() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

count=$#
tmp=$out.tmp
{
  le16 0        # reserved
  le16 1        # an icon, not a cursor
  le16 "$count"
  offset=$((6 + 16 * count))
  for image in "$@"; do
    size=${image%%:*}
    file=${image#*:}
    length=$(wc -c <"$file")
    byte $((size & 255))  # width
    byte $((size & 255))  # height
    byte 0                # no palette
    byte 0                # reserved
    le16 1                # colour planes
    le16 32               # bits per pixel
    le32 "$length"
    le32 "$offset"
    offset=$((offset + length))
  done
  for image in "$@"; do
    cat "${image#*:}"
  done
} >"$tmp"
mv "$tmp" "$out"
