#!/usr/bin/python3
"""Writes the two icon sheets of the trees: mesh_icons.png (1024 x 640, 40
icons) and tasks_icons.png (1024 x 256, 16 icons), cells of 128 x 128 pixels,
8 a row, read row by row. Each icon is a rounded tile in the colour of its
kind with a white glyph. Run from this folder: /usr/bin/python3 make_tree_icons.py"""
import struct
import zlib

import numpy as np

CELL = 128
RED, YELLOW, BLUE, GREEN = (205, 70, 60), (215, 170, 40), (60, 120, 210), (60, 160, 90)
PURPLE, ORANGE, BROWN, GREY, TEAL = (140, 90, 190), (225, 125, 40), (170, 120, 60), (120, 120, 120), (40, 150, 160)


def tile(colour):
    img = np.zeros((CELL, CELL, 4), np.float64)
    y, x = np.mgrid[0:CELL, 0:CELL] + 0.5
    r = 22.0
    dx = np.maximum(np.maximum(12 + r - x, x - (CELL - 12 - r)), 0)
    dy = np.maximum(np.maximum(12 + r - y, y - (CELL - 12 - r)), 0)
    inside = np.clip(r + 0.5 - np.hypot(dx, dy), 0, 1)
    img[..., 0:3] = colour
    img[..., 3] = inside * 255
    return img


def paint(img, mask):
    m = np.clip(mask, 0, 1)[..., None]
    img[..., 0:3] = img[..., 0:3] * (1 - m) + 255 * m


def disc(cx, cy, r):
    y, x = np.mgrid[0:CELL, 0:CELL] + 0.5
    return np.clip(r + 0.5 - np.hypot(x - cx, y - cy), 0, 1)


def segment(x0, y0, x1, y1, w):
    y, x = np.mgrid[0:CELL, 0:CELL] + 0.5
    vx, vy = x1 - x0, y1 - y0
    t = np.clip(((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy), 0, 1)
    d = np.hypot(x - (x0 + t * vx), y - (y0 + t * vy))
    return np.clip(w / 2 + 0.5 - d, 0, 1)


def polyline(points, w, closed=False):
    mask = np.zeros((CELL, CELL))
    pts = points + ([points[0]] if closed else [])
    for (a, b) in zip(pts, pts[1:]):
        mask = np.maximum(mask, segment(*a, *b, w))
    return mask


def glyph(kind):
    dots = lambda pts: np.max([disc(x, y, 9) for x, y in pts], axis=0)
    g = {
        'vertex': lambda: dots([(64, 64)]),
        'vertices': lambda: dots([(44, 44), (84, 44), (44, 84), (84, 84)]),
        'line': lambda: polyline([(36, 92), (92, 36)], 10) + dots([(36, 92), (92, 36)]),
        'lines': lambda: polyline([(30, 90), (64, 50), (98, 70)], 9),
        'curve': lambda: polyline([(30, 90), (44, 56), (64, 42), (84, 50), (98, 80)], 9),
        'circle': lambda: polyline([(64 + 30 * np.cos(a), 64 + 30 * np.sin(a)) for a in np.linspace(0, 2 * np.pi, 25)], 9),
        'quad': lambda: polyline([(34, 34), (94, 34), (94, 94), (34, 94)], 9, True),
        'tria': lambda: polyline([(64, 30), (98, 94), (30, 94)], 9, True),
        'cube': lambda: polyline([(32, 48), (80, 48), (80, 96), (32, 96)], 8, True) + polyline([(32, 48), (48, 32), (96, 32), (96, 80), (80, 96)], 8) + segment(80, 48, 96, 32, 8),
        'set': lambda: polyline([(48, 30), (34, 30), (34, 98), (48, 98)], 9) + polyline([(80, 30), (94, 30), (94, 98), (80, 98)], 9) + dots([(64, 64)]),
        'faces': lambda: polyline([(34, 40), (94, 40)], 10) + polyline([(34, 64), (94, 64)], 10) + polyline([(34, 88), (94, 88)], 10),
        'extrude': lambda: polyline([(34, 94), (34, 50), (94, 50)], 9) + polyline([(64, 90), (64, 30)], 7) + polyline([(52, 42), (64, 30), (76, 42)], 7),
        'revolve': lambda: polyline([(64 + 30 * np.cos(a), 64 + 30 * np.sin(a)) for a in np.linspace(0.3, 5.6, 20)], 9) + dots([(92, 74)]),
        'sweep': lambda: polyline([(28, 96), (50, 60), (80, 48), (100, 30)], 9) + polyline([(28, 70), (50, 96)], 7),
        'loft': lambda: polyline([(30, 36), (98, 36)], 9) + polyline([(44, 92), (84, 92)], 9) + segment(30, 36, 44, 92, 5) + segment(98, 36, 84, 92, 5),
        'fan': lambda: polyline([(34, 96), (94, 96)], 8) + segment(34, 96, 64, 34, 6) + segment(34, 96, 94, 50, 6) + segment(34, 96, 94, 80, 6),
        'merge': lambda: polyline([(30, 36), (64, 64), (30, 92)], 9) + polyline([(64, 64), (100, 64)], 9),
        'move': lambda: polyline([(30, 64), (96, 64)], 9) + polyline([(78, 46), (96, 64), (78, 82)], 9),
        'rotate': lambda: polyline([(64 + 28 * np.cos(a), 64 + 28 * np.sin(a)) for a in np.linspace(-2.6, 2.0, 16)], 9) + polyline([(76, 100), (80, 88), (92, 92)], 7),
        'scale': lambda: polyline([(36, 92), (92, 36)], 9) + polyline([(70, 36), (92, 36), (92, 58)], 9) + polyline([(36, 70), (36, 92), (58, 92)], 9),
        'mirror': lambda: polyline([(64, 26), (64, 102)], 5) + polyline([(30, 44), (52, 64), (30, 84)], 8, True) + polyline([(98, 44), (76, 64), (98, 84)], 8, True),
        'copy': lambda: polyline([(30, 30), (76, 30), (76, 76), (30, 76)], 8, True) + polyline([(52, 52), (98, 52), (98, 98), (52, 98)], 8, True),
        'hole': lambda: polyline([(30, 30), (98, 30), (98, 98), (30, 98)], 8, True) + polyline([(64 + 16 * np.cos(a), 64 + 16 * np.sin(a)) for a in np.linspace(0, 2 * np.pi, 17)], 7),
        'folder': lambda: polyline([(28, 40), (52, 40), (60, 50), (100, 50), (100, 94), (28, 94)], 9, True),
        'bolt': lambda: polyline([(72, 26), (44, 68), (72, 62), (54, 104)], 10),
        'wave': lambda: polyline([(24 + 8 * i, 64 - 26 * np.sin(i * 0.8)) for i in range(11)], 9),
        'wing': lambda: polyline([(26, 80), (62, 44), (102, 52), (66, 84)], 8, True),
        'gauge': lambda: polyline([(64 + 34 * np.cos(a), 78 + 34 * np.sin(a)) for a in np.linspace(np.pi, 2 * np.pi, 12)], 8) + segment(64, 78, 86, 54, 7),
        'modes': lambda: polyline([(24 + 8 * i, 64 - 26 * np.sin(i * 0.4)) for i in range(11)], 7) + polyline([(24 + 8 * i, 64 + 26 * np.sin(i * 0.8)) for i in range(11)], 5),
        'buckle': lambda: polyline([(40, 100), (54, 64), (40, 28)], 9) + polyline([(80, 100), (80, 28)], 6),
        'chart': lambda: polyline([(30, 30), (30, 98), (98, 98)], 7) + polyline([(38, 86), (58, 60), (74, 70), (96, 38)], 8),
        'curve3d': lambda: polyline([(30, 96), (50, 46), (78, 80), (98, 32)], 9) + dots([(30, 96), (98, 32)]),
        'table': lambda: polyline([(30, 34), (98, 34), (98, 94), (30, 94)], 7, True) + segment(30, 54, 98, 54, 6) + segment(30, 74, 98, 74, 6) + segment(64, 34, 64, 94, 6),
        'field': lambda: disc(64, 64, 30) * 0.5 + disc(64, 64, 16) * 0.5,
        'band': lambda: polyline([(28, 50), (100, 40)], 7) + polyline([(28, 88), (100, 76)], 7) + segment(64, 46, 64, 82, 5),
        'mass': lambda: polyline([(40, 98), (88, 98), (76, 48), (52, 48)], 8, True) + disc(64, 36, 11),
        'sweepaoa': lambda: polyline([(30, 98), (30, 30)], 6) + polyline([(30, 98), (98, 98)], 6) + polyline([(30, 90), (60, 70), (96, 36)], 8),
        'flutter': lambda: polyline([(24 + 8 * i, 64 - (6 + 3 * i) * np.sin(i * 1.2)) for i in range(11)], 8),
        'none': lambda: np.zeros((CELL, CELL)),
    }
    return g[kind]()


# Mesh sheet, by icon number (the mesh tree's numbering).
MESH = {
    0: (RED, 'vertices'), 1: (BLUE, 'quad'), 2: (GREEN, 'cube'), 3: (YELLOW, 'extrude'), 4: (BLUE, 'extrude'),
    5: (RED, 'merge'), 6: (RED, 'set'), 7: (BLUE, 'set'), 8: (GREEN, 'set'), 9: (ORANGE, 'faces'),
    10: (RED, 'vertex'), 11: (YELLOW, 'line'), 12: (BLUE, 'tria'), 13: (GREEN, 'cube'), 14: (ORANGE, 'faces'),
    15: (YELLOW, 'lines'), 16: (YELLOW, 'set'), 17: (GREEN, 'extrude'), 18: (PURPLE, 'scale'), 19: (YELLOW, 'line'),
    20: (YELLOW, 'circle'), 21: (PURPLE, 'move'), 22: (PURPLE, 'mirror'), 23: (YELLOW, 'merge'), 24: (BLUE, 'loft'),
    25: (BLUE, 'fan'), 26: (TEAL, 'copy'), 27: (BLUE, 'merge'), 28: (YELLOW, 'curve'), 29: (PURPLE, 'rotate'),
    30: (TEAL, 'move'), 31: (TEAL, 'rotate'), 32: (TEAL, 'scale'), 33: (TEAL, 'mirror'), 34: (RED, 'merge'),
    35: (GREEN, 'merge'), 36: (BLUE, 'revolve'), 37: (BROWN, 'folder'), 38: (BLUE, 'sweep'), 39: (BLUE, 'hole'),
}
TASKS = {
    0: (BLUE, 'gauge'), 1: (PURPLE, 'modes'), 2: (TEAL, 'wing'), 3: (GREEN, 'wing'), 4: (RED, 'buckle'),
    5: (ORANGE, 'chart'), 6: (ORANGE, 'curve3d'), 7: (GREY, 'table'), 8: (RED, 'field'), 9: (GREEN, 'cube'),
    10: (ORANGE, 'band'), 11: (TEAL, 'mass'), 12: (GREEN, 'wave'), 13: (TEAL, 'sweepaoa'), 14: (PURPLE, 'flutter'),
    15: (GREY, 'none'),
}


def sheet(icons, rows):
    img = np.zeros((rows * CELL, 8 * CELL, 4), np.float64)
    for i, (colour, kind) in icons.items():
        cell = tile(colour)
        paint(cell, glyph(kind))
        y, x = (i // 8) * CELL, (i % 8) * CELL
        img[y:y + CELL, x:x + CELL] = cell
    return np.clip(img + 0.5, 0, 255).astype(np.uint8)


def write_png(path, rgba):
    h, w, _ = rgba.shape
    raw = b''.join(b'\x00' + rgba[y].tobytes() for y in range(h))
    chunk = lambda tag, data: struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


write_png('mesh_icons.png', sheet(MESH, 5))
write_png('tasks_icons.png', sheet(TASKS, 2))
