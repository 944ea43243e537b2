#!/usr/bin/env python3
"""Draw Fretlark's icon: a piece of fretboard with a blue mark on it.

Writes the scalable SVG and the fixed-size PNGs of the hicolor theme under
``icons/hicolor`` next to this script. Both come from the one list of shapes
below; the PNGs are rasterised here with the standard library alone, so every
run gives the same bytes.

Run it by hand from the project root:

    python3 packaging/make_icons.py
"""

import os
import struct
import zlib

NAME = "org.fretlark.Fretlark"
CANVAS = 256
SIZES = (16, 32, 48, 64, 128, 256)
SAMPLES = 4  # per axis within each pixel

# The tile everything is clipped to: (left, top, right, bottom, corner radius).
TILE = (8, 8, 248, 248, 40)

# In paint order; the colours echo the board the program draws.
SHAPES = [
    ("rect", (8, 8, 248, 248), "#4e3420"),      # rosewood
    ("rect", (8, 8, 56, 248), "#ffffff"),       # open-string column
    ("rect", (52, 8, 60, 248), "#808000"),      # frets
    ("rect", (132, 8, 140, 248), "#808000"),
    ("rect", (212, 8, 220, 248), "#808000"),
    ("circle", (96, 128, 10), "#ffffff"),       # inlay
    ("rect", (8, 35, 248, 41), "#b4b4b4"),      # strings, thin to thick
    ("rect", (8, 94.5, 248, 101.5), "#b4b4b4"),
    ("rect", (8, 154, 248, 162), "#b4b4b4"),
    ("rect", (8, 213.5, 248, 222.5), "#b4b4b4"),
    ("circle", (176, 98, 32), "#ffffff"),       # the mark, ringed to stand out
    ("circle", (176, 98, 26), "#0000ff"),
]


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def in_tile(x, y):
    left, top, right, bottom, r = TILE
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside(shape, x, y):
    kind, geometry, _ = shape
    if kind == "rect":
        left, top, right, bottom = geometry
        return left <= x < right and top <= y < bottom
    cx, cy, r = geometry
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(size):
    scale = CANVAS / size
    colours = [rgb(shape[2]) for shape in SHAPES]
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    if not in_tile(x, y):
                        continue
                    for index in range(len(SHAPES) - 1, -1, -1):
                        if inside(SHAPES[index], x, y):
                            covered += 1
                            for ch in range(3):
                                total[ch] += colours[index][ch]
                            break
            if covered:
                row += bytes(round(total[ch] / covered) for ch in range(3))
            else:
                row += b"\0\0\0"
            row.append(round(255 * covered / SAMPLES ** 2))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(size, rows):
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return b"".join([
        b"\x89PNG\r\n\x1a\n",
        chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)),
        chunk(b"IDAT", zlib.compress(raw, 9)),
        chunk(b"IEND", b""),
    ])


def svg():
    left, top, right, bottom, r = TILE
    lines = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '  <clipPath id="tile">',
        f'    <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}" rx="{r}"/>',
        '  </clipPath>',
        '  <g clip-path="url(#tile)">',
    ]
    for kind, geometry, colour in SHAPES:
        if kind == "rect":
            x0, y0, x1, y1 = geometry
            lines.append(f'    <rect x="{x0:g}" y="{y0:g}" width="{x1 - x0:g}" '
                         f'height="{y1 - y0:g}" fill="{colour}"/>')
        else:
            cx, cy, radius = geometry
            lines.append(f'    <circle cx="{cx:g}" cy="{cy:g}" r="{radius:g}" fill="{colour}"/>')
    lines += ['  </g>', '</svg>', '']
    return "\n".join(lines)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    theme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "hicolor")
    write(os.path.join(theme, "scalable", "apps", NAME + ".svg"), svg().encode())
    for size in SIZES:
        write(os.path.join(theme, f"{size}x{size}", "apps", NAME + ".png"),
              encode_png(size, render(size)))


if __name__ == "__main__":
    main()
