#!/usr/bin/env python3
"""Writes the 3D view's toolbar icon atlas next to this script: 768 x 768 RGBA,
a grid of 8 x 8 cells of 96 x 96 pixels, icon n in column n mod 8 and row
n div 8 (row 0 at the top). The icons are white line drawings on a transparent
ground; the view tints them.

Cells: 0 edges, 1 faces, 2 nodes, 3 line elements, 4 surface elements,
5 volume elements, 6 projection, 7 fit view, 8 deformation, 9 display popup,
10 element-kind popup, 11 vertex elements, 12 colour range, 13 clipping,
14 thick display.

Usage: make_icons.py   (NumPy and the standard library)
"""
import math
import os
import struct
import zlib

import numpy as np

CELL, GRID = 96, 8
STROKE = 3.2  # half line width in pixels


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = np.clip(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) if length2 > 0 else 0.0
    return np.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage(distance, half):
    return np.clip(half + 0.5 - distance, 0.0, 1.0)


class Icon:
    def __init__(self):
        c = np.arange(CELL) + 0.5
        self.x, self.y = np.meshgrid(c, c)
        self.alpha = np.zeros((CELL, CELL))

    def add(self, a):
        self.alpha = np.maximum(self.alpha, a)

    def line(self, *points, closed=False, width=STROKE):
        pts = list(points) + ([points[0]] if closed else [])
        for a, b in zip(pts, pts[1:]):
            self.add(coverage(segment_distance(self.x, self.y, a, b), width))

    def dot(self, centre, radius, level=1.0):
        self.add(level * coverage(np.hypot(self.x - centre[0], self.y - centre[1]), radius))

    def polygon(self, points, level=0.55):
        # A convex polygon, filled (counter-clockwise or clockwise).
        inside = np.ones((CELL, CELL), dtype=bool)
        sign = 0.0
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            cross = (bx - ax) * (self.y - ay) - (by - ay) * (self.x - ax)
            if sign == 0.0:
                sign = 1.0 if (bx - ax) * (points[(i + 2) % n][1] - ay) - (by - ay) * (points[(i + 2) % n][0] - ax) > 0 else -1.0
            inside &= sign * cross >= 0
        self.add(np.where(inside, level, 0.0))


def square(icon, fill=False):
    corners = [(20, 20), (76, 20), (76, 76), (20, 76)]
    if fill:
        icon.polygon(corners, 0.6)
    icon.line(*corners, closed=True)


def make(n):
    i = Icon()
    if n == 0:  # edges: a wire grid
        square(i)
        i.line((48, 20), (48, 76))
        i.line((20, 48), (76, 48))
    elif n == 1:  # faces
        square(i, fill=True)
    elif n == 2:  # nodes
        for p in [(22, 22), (74, 22), (74, 74), (22, 74), (48, 48)]:
            i.dot(p, 7)
    elif n == 3:  # line elements
        i.line((18, 78), (78, 18))
        i.dot((18, 78), 7)
        i.dot((78, 18), 7)
    elif n == 4:  # surface elements
        quad = [(14, 70), (34, 26), (82, 26), (62, 70)]
        i.polygon(quad, 0.6)
        i.line(*quad, closed=True)
    elif n == 5:  # volume elements: a cube
        front = [(16, 36), (60, 36), (60, 80), (16, 80)]
        back = [(36, 16), (80, 16), (80, 60), (36, 60)]
        i.line(*front, closed=True)
        i.line(*back, closed=True)
        for a, b in zip(front, back):
            i.line(a, b)
    elif n == 6:  # projection: a frustum
        i.line((14, 30), (82, 14), (82, 82), (14, 66), closed=True)
        i.line((14, 30), (14, 66))
    elif n == 7:  # fit view: four corner brackets round a dot
        for sx, sy in [(1, 1), (-1, 1), (1, -1), (-1, -1)]:
            cx, cy = 48 - sx * 30, 48 - sy * 30
            i.line((cx + sx * 16, cy), (cx, cy), (cx, cy + sy * 16))
        i.dot((48, 48), 8)
    elif n == 8:  # deformation: a bent beam
        pts = [(14 + 68 * t / 16, 60 - 30 * math.sin(math.pi * t / 16)) for t in range(17)]
        i.line(*pts)
        i.line((14, 70), (82, 70), width=1.8)
    elif n == 9:  # display popup: an eye
        upper = [(14 + 68 * t / 16, 48 - 22 * math.sin(math.pi * t / 16)) for t in range(17)]
        lower = [(x, 96 - y) for x, y in upper]
        i.line(*upper)
        i.line(*lower)
        i.dot((48, 48), 11)
    elif n == 10:  # element-kind popup: a point, a line and a triangle
        i.dot((20, 24), 7)
        i.line((40, 30), (78, 16))
        tri = [(18, 80), (78, 80), (48, 44)]
        i.polygon(tri, 0.6)
        i.line(*tri, closed=True)
    elif n == 11:  # vertex elements
        i.dot((48, 48), 16)
    elif n == 12:  # colour range: a bar of steps
        for k in range(5):
            i.polygon([(34, 16 + 13 * k), (62, 16 + 13 * k), (62, 28 + 13 * k), (34, 28 + 13 * k)], 0.25 + 0.18 * k)
        i.line((34, 16), (62, 16), (62, 81), (34, 81), closed=True)
    elif n == 13:  # clipping: a box cut by a plane
        square(i)
        i.polygon([(20, 20), (48, 20), (48, 76), (20, 76)], 0.6)
        i.line((48, 8), (48, 88), width=2.2)
    elif n == 14:  # thick display: a slab
        top = [(14, 40), (34, 20), (82, 20), (62, 40)]
        i.polygon(top, 0.35)
        i.polygon([(14, 40), (62, 40), (62, 66), (14, 66)], 0.6)
        i.polygon([(62, 40), (82, 20), (82, 46), (62, 66)], 0.45)
        i.line(*top, closed=True)
        i.line((14, 40), (14, 66), (62, 66), (82, 46), (82, 20))
        i.line((62, 40), (62, 66))
    return i.alpha


def main():
    atlas = np.zeros((CELL * GRID, CELL * GRID, 4), dtype=np.uint8)
    atlas[..., :3] = 255
    for n in range(15):
        r, c = divmod(n, GRID)
        atlas[r * CELL:(r + 1) * CELL, c * CELL:(c + 1) * CELL, 3] = np.round(make(n) * 255).astype(np.uint8)
    rows = b"".join(b"\x00" + atlas[y].tobytes() for y in range(atlas.shape[0]))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", atlas.shape[1], atlas.shape[0], 8, 6, 0, 0, 0)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolbar_icons.png")
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                  + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
