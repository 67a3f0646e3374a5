#!/usr/bin/env python3
"""Writes the control's 16 x 16, 16-colour toolbox bitmap (a key) as a BMP file.

Usage: gen-toolbox-bitmap.py OUTPUT.bmp
The picture is the text below; the palette is the standard 16 VGA colours.
"""
import struct
import sys

PICTURE = """
................
................
................
..0000..........
.0BBBB0.........
0BB00BB00000000.
0B0770B3BBBBBBB0
0B0770B3BBBBBBB0
0BB00BB003030300
.0BBBB0..030303.
..0000...00.00..
................
................
................
................
................
"""

# index: (r, g, b)
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BACKGROUND = 7  # light grey, the toolbox's transparent colour


def pixels():
    rows = [line for line in PICTURE.strip("\n").split("\n")]
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), "16 rows of 16"
    return [[BACKGROUND if c == "." else int(c, 16) for c in row] for row in rows]


def bmp(rows):
    data = bytearray()
    for row in reversed(rows):  # bottom-up
        for i in range(0, 16, 2):
            data.append(row[i] << 4 | row[i + 1])
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + palette + bytes(data)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(bmp(pixels()))
