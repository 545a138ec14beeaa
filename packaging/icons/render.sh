#!/usr/bin/env bash
# Renders the programs' icons from their SVG sources into the files committed
# beside them: a PNG of each size a menu asks for, laid out as the hicolor
# theme lays them out (hicolor/NxN/apps/NAME.png), and a 64 x 64 PAM
# (RGB_ALPHA, 8 bits a channel) of each that the console window embeds as its
# own icon. Run it after changing an SVG; it needs rsvg-convert (librsvg2-bin)
# and python3.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 24 32 48 64 128 256)

for svg in *.svg; do
  name=${svg%.svg}
  for size in "${sizes[@]}"; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "hicolor/${size}x${size}/apps/$name.png"
  done
  rsvg-convert -w 64 -h 64 "$svg" | python3 -c '
import struct, sys, zlib

# A PNG as rsvg-convert writes it: 8-bit RGBA, not interlaced.
data = sys.stdin.buffer.read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
position, idat = 8, b""
while position < len(data):
    length, kind = struct.unpack(">I4s", data[position:position + 8])
    body = data[position + 8:position + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        assert (depth, colour, interlace) == (8, 6, 0), "not 8-bit RGBA"
    elif kind == b"IDAT":
        idat += body
    position += 12 + length

# Undo the filter of each row: none, sub, up, average or Paeth.
raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
for y in range(height):
    start = y * (stride + 1)
    kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
    for x in range(stride):
        a = row[x - 4] if x >= 4 else 0
        b = previous[x]
        c = previous[x - 4] if x >= 4 else 0
        if kind == 1: row[x] = (row[x] + a) & 255
        elif kind == 2: row[x] = (row[x] + b) & 255
        elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(row))
    previous = row

header = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)
sys.stdout.buffer.write(header.encode() + b"".join(rows))
' >"$name-64.pam"
done
