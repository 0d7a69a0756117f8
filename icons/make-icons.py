#!/usr/bin/env python3
# Draws the application icon (rounded dark-indigo square, violet play triangle) at the sizes the
# packaging names, and the raw 32x32 RGBA the program compiles in as its default window icon.
import struct
import zlib
from pathlib import Path

TOP = (0x31, 0x2E, 0x81)  # dark indigo
BOTTOM = (0x0B, 0x0A, 0x14)  # near black
VIOLET = (0x8B, 0x5C, 0xF6)
SAMPLES = 4


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_triangle(x, y, size):
    # Points right; its centroid sits at the middle of the square.
    left, right = size * 0.36, size * 0.72
    top, bottom = size * 0.28, size * 0.72
    if x < left or x > right:
        return False
    half = (bottom - top) / 2 * (right - x) / (right - left)
    mid = (top + bottom) / 2
    return mid - half <= y <= mid + half


def draw(size):
    radius = size * 0.22
    pixels = bytearray()
    for py in range(size):
        shade = py / max(size - 1, 1)
        base = tuple(round(t + (b - t) * shade) for t, b in zip(TOP, BOTTOM))
        for px in range(size):
            cover = tri = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    if inside_rounded(x, y, size, radius):
                        cover += 1
                        tri += inside_triangle(x, y, size)
            n = SAMPLES * SAMPLES
            if cover == 0:
                pixels += bytes(4)
                continue
            mix = tri / cover
            rgb = [round(b + (v - b) * mix) for b, v in zip(base, VIOLET)]
            pixels += bytes(rgb + [round(255 * cover / n)])
    return bytes(pixels)


def png(size, rgba):
    raw = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


here = Path(__file__).resolve().parent
small = draw(32)
(here / "32x32.rgba").write_bytes(small)
(here / "32x32.png").write_bytes(png(32, small))
(here / "128x128.png").write_bytes(png(128, draw(128)))
(here / "128x128@2x.png").write_bytes(png(256, draw(256)))
