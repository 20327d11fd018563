#!/usr/bin/env python3
"""Writes the 3D view's two background pictures (light and dark theme) next to
this script: a soft vertical gradient with a faint glow behind the middle of
the scene, 1372 x 500 pixels (the proportions the view crops for), RGBA.

Usage: make_backgrounds.py   (standard library only)
"""
import math
import os
import struct
import zlib

WIDTH, HEIGHT = 1372, 500


def png(path, pixel):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # no filter
        for x in range(WIDTH):
            rows.extend(pixel(x / (WIDTH - 1), y / (HEIGHT - 1)))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                  + chunk(b"IEND", b""))


def gradient(top, bottom, glow):
    def pixel(u, v):
        # Distance from a point a little above the middle, stretched across.
        d = math.hypot((u - 0.5) * 1.6, (v - 0.42) * 2.2)
        g = glow * max(0.0, 1.0 - d) ** 2
        return bytes(max(0, min(255, round(t + (b - t) * v + g))) for t, b in zip(top, bottom)) + b"\xff"
    return pixel


here = os.path.dirname(os.path.abspath(__file__))
png(os.path.join(here, "background_light.png"), gradient((246, 248, 251), (206, 212, 222), 8.0))
png(os.path.join(here, "background_dark.png"), gradient((52, 56, 64), (18, 19, 23), 10.0))
