#!/usr/bin/env python3
"""Generate the rosewood fretboard texture used behind the bass neck.

Writes ``fretboard.png`` next to this script: a 600 x 160 RGBA image of
dark brown wood whose grain runs horizontally, along the strings.  Only
the standard library is used, and every run produces identical bytes.

Run it by hand from the project root:

    python3 assets/make_fretboard.py
"""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 600, 160
TARGET_MEAN = (81.0, 55.0, 30.0)

# Colour ramp from the darkest late-wood band to the lightest golden streak.
DARK = (38.0, 24.0, 13.0)
BASE = (78.0, 53.0, 29.0)
GOLD = (150.0, 108.0, 60.0)


def hash01(i, j, seed):
    # Integer hashing instead of the random module keeps the lattice values
    # identical on every Python version and platform.
    n = (i * 374761393 + j * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    n ^= n >> 16
    return n / 4294967296.0


def noise(x, y, seed):
    """Smooth value noise in [0, 1)."""
    xi, yi = math.floor(x), math.floor(y)
    fx, fy = x - xi, y - yi
    # Quintic fade avoids the visible creases of linear interpolation.
    u = fx * fx * fx * (fx * (fx * 6 - 15) + 10)
    v = fy * fy * fy * (fy * (fy * 6 - 15) + 10)
    a = hash01(xi, yi, seed)
    b = hash01(xi + 1, yi, seed)
    c = hash01(xi, yi + 1, seed)
    d = hash01(xi + 1, yi + 1, seed)
    top = a + (b - a) * u
    return top + (c + (d - c) * u - top) * v


def fbm(x, y, seed, octaves):
    total, amp, norm = 0.0, 1.0, 0.0
    for k in range(octaves):
        total += amp * noise(x, y, seed + 17 * k)
        norm += amp
        amp *= 0.5
        x *= 2.0
        y *= 2.0
    return total / norm


def smoothstep(e0, e1, t):
    t = min(1.0, max(0.0, (t - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def lerp3(p, q, t):
    return tuple(a + (b - a) * t for a, b in zip(p, q))


class Lcg:
    """Tiny deterministic generator for placing pores."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


def pore_map():
    """Darkening from small pores, stretched along the grain."""
    dark = [[0.0] * WIDTH for _ in range(HEIGHT)]
    rng = Lcg(20240611)
    for _ in range(90):
        cx = rng.next() * WIDTH
        cy = rng.next() * HEIGHT
        half_len = 4.0 + rng.next() * 11.0
        half_wid = 0.7 + rng.next() * 0.6
        depth = 0.25 + rng.next() * 0.3
        for y in range(max(0, int(cy - 2)), min(HEIGHT, int(cy + 3))):
            for x in range(max(0, int(cx - half_len)),
                           min(WIDTH, int(cx + half_len) + 1)):
                d = ((x - cx) / half_len) ** 2 + ((y - cy) / half_wid) ** 2
                if d < 1.0:
                    dark[y][x] = max(dark[y][x], depth * (1.0 - d) ** 2)
    return dark


def wood_pixel(x, y):
    # Bend the rows slowly along the length so grain lines waver gently
    # instead of running ruler-straight.
    w = (y + 9.0 * (fbm(x / 260.0, y / 90.0, 1, 3) - 0.5)
         + 2.5 * (noise(x / 70.0, y / 40.0, 2) - 0.5))
    # Noise stretched far along x gives long bands; several scales across
    # the grain make band widths uneven, as in real growth rings.
    broad = fbm(x / 420.0, w / 11.0, 3, 3)
    fibre = noise(x / 90.0, w / 2.6, 4)
    band = 0.7 * broad + 0.3 * fibre

    colour = lerp3(DARK, BASE, smoothstep(0.22, 0.5, band))
    colour = lerp3(colour, GOLD, 0.75 * smoothstep(0.6, 0.82, band))

    # Where noise crosses its midpoint a sharpened ridge traces a thin line
    # that follows the bent rows: fine light and dark lines of the grain.
    light = 1.0 - abs(2.0 * noise(x / 300.0, w / 7.0, 6) - 1.0)
    colour = lerp3(colour, GOLD, 0.45 * light ** 10)
    dark = 1.0 - abs(2.0 * noise(x / 240.0, w / 4.0, 7) - 1.0)
    colour = lerp3(colour, DARK, 0.5 * dark ** 8)

    # Broad, soft patches of lighter and darker timber.
    tone = 0.85 + 0.3 * fbm(x / 230.0, y / 120.0, 5, 2)
    return tuple(c * tone for c in colour)


def render():
    pores = pore_map()
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            shade = 1.0 - pores[y][x]
            pixels.append(tuple(c * shade for c in wood_pixel(x, y)))
    # Rescale each channel so the overall tint lands on the intended brown
    # regardless of how the noise happened to fall.
    count = len(pixels)
    gains = [TARGET_MEAN[ch] * count / sum(p[ch] for p in pixels)
             for ch in range(3)]
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for p in pixels[y * WIDTH:(y + 1) * WIDTH]:
            for ch in range(3):
                row.append(min(255, max(0, int(p[ch] * gains[ch] + 0.5))))
            row.append(255)
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(
        ">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    raw = bytearray()
    for row in rows:
        # Sub filter: neighbouring wood pixels are alike, so differences
        # compress far better than raw values.
        raw.append(1)
        raw += row[:4]
        raw += bytes((row[i] - row[i - 4]) & 0xFF for i in range(4, len(row)))
    return b"".join([
        b"\x89PNG\r\n\x1a\n",
        chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)),
        chunk(b"sRGB", b"\x00"),
        chunk(b"gAMA", struct.pack(">I", 45455)),
        chunk(b"pHYs", struct.pack(">IIB", 3778, 3778, 1)),
        chunk(b"IDAT", zlib.compress(bytes(raw), 9)),
        chunk(b"IEND", b""),
    ])


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "fretboard.png")
    with open(out, "wb") as f:
        f.write(encode_png(render()))


if __name__ == "__main__":
    main()
