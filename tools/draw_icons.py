#!/usr/bin/env python3
"""Draws the nine icons of tweakdock as RGBA PNG files (tweakdock/icons/).

Run it again after changing a picture and commit the PNG files it writes; the build embeds
them and never runs this script.
"""
import math
import os
import struct
import sys
import zlib

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
FACE = (192, 192, 192, 255)
SHADOW = (128, 128, 128, 255)
DARK = (64, 64, 64, 255)
GREEN = (0, 224, 0, 255)
GREEN_LIGHT = (160, 255, 160, 255)
RED = (224, 0, 0, 255)
RED_LIGHT = (255, 160, 160, 255)
YELLOW = (255, 255, 0, 255)


class Picture:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[CLEAR] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.put(x, y, colour)

    def png(self):
        rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def raised_button(p, left, top, right, bottom):
    p.fill(left, top, right, bottom, FACE)
    p.fill(left, top, right - 1, top, WHITE)
    p.fill(left, top, left, bottom - 1, WHITE)
    p.fill(left + 1, bottom - 1, right - 1, bottom - 1, SHADOW)
    p.fill(right - 1, top + 1, right - 1, bottom - 1, SHADOW)
    p.fill(left, bottom, right, bottom, BLACK)
    p.fill(right, top, right, bottom, BLACK)


def drop_down():
    p = Picture(16, 16)
    raised_button(p, 0, 0, 15, 15)
    for row, half in enumerate(range(3, -1, -1)):
        p.fill(7 - half, 6 + row, 7 + half, 6 + row, BLACK)
    return p


# The expand buttons sit 7 pixels left of their entry; the circle lands on the entry's
# first 16 columns, which is where a press toggles it.
CENTRE_X, CENTRE_Y, RADIUS = 14.5, 7.5, 6.0


def circle_button(ring_only):
    p = Picture(32, 16)
    for y in range(16):
        for x in range(32):
            d = math.hypot(x - CENTRE_X, y - CENTRE_Y)
            if d > RADIUS + 0.5:
                continue
            if d > RADIUS - 0.7:
                upper_left = (x - CENTRE_X) + (y - CENTRE_Y) < 0
                p.put(x, y, SHADOW if ring_only else (WHITE if upper_left else DARK))
            elif not ring_only:
                p.put(x, y, FACE)
    return p


def expanded():
    p = circle_button(False)
    p.fill(11, 7, 18, 8, DARK)
    return p


def collapsed():
    p = expanded()
    p.fill(14, 4, 15, 11, DARK)
    return p


def no_children():
    return circle_button(True)


def lamp(colour, light):
    p = Picture(16, 16)
    p.fill(2, 2, 13, 2, BLACK)
    p.fill(2, 2, 2, 13, BLACK)
    p.fill(3, 13, 13, 13, WHITE)
    p.fill(13, 3, 13, 13, WHITE)
    p.fill(3, 3, 12, 12, colour)
    p.fill(4, 4, 6, 5, light)
    return p


def plain():
    p = Picture(16, 16)
    p.fill(3, 3, 12, 3, SHADOW)
    p.fill(3, 12, 12, 12, SHADOW)
    p.fill(3, 3, 3, 12, SHADOW)
    p.fill(12, 3, 12, 12, SHADOW)
    return p


def inside(polygon, x, y):
    result = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            result = not result
    return result


def knob():
    p = Picture(16, 16)
    pentagon = [(7.5, 0.5), (14.5, 7.5), (14.5, 14.5), (0.5, 14.5), (0.5, 7.5)]
    inner = [(7.5, 2.0), (13.5, 8.0), (13.5, 13.5), (1.5, 13.5), (1.5, 8.0)]
    for y in range(16):
        for x in range(16):
            if inside(inner, x + 0.5, y + 0.5):
                p.put(x, y, WHITE)
            elif inside(pentagon, x + 0.5, y + 0.5):
                p.put(x, y, BLACK)
    return p


def tick():
    p = Picture(16, 16)
    stroke = [(2.0, 8.0), (6.0, 12.0), (13.5, 2.5)]
    for y in range(16):
        for x in range(16):
            for (x1, y1), (x2, y2) in zip(stroke, stroke[1:]):
                dx, dy = x2 - x1, y2 - y1
                t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
                if math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= 1.2:
                    p.put(x, y, YELLOW)
    return p


ICONS = {
    "dropdown.png": drop_down,
    "expanded.png": expanded,
    "collapsed.png": collapsed,
    "nochildren.png": no_children,
    "panelopen.png": lambda: lamp(GREEN, GREEN_LIGHT),
    "panelclosed.png": lambda: lamp(RED, RED_LIGHT),
    "plain.png": plain,
    "knob.png": knob,
    "tick.png": tick,
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tweakdock", "icons")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(draw().png())


if __name__ == "__main__":
    main()
