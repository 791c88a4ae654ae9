#!/usr/bin/env python3
"""Writes the seed inputs of gadget_fuzz: one element of each class and a few user actions."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "gadget_corpus")


def i32(*values):
    return b"".join(struct.pack(">i", v) for v in values)


def f32(*values):
    return b"".join(struct.pack(">f", v) for v in values)


def text(s):
    data = s.encode()
    return i32(len(data)) + data


def at(x, y):
    return struct.pack(">hh", x, y)


def steps(*actions):
    # (action, x, y): 0 press, 1 release, 2 drag, 3 key, 4 draw, 5 commit
    return b"".join(bytes([a]) + struct.pack(">hh", x, y) for a, x, y in actions)


USER = steps((0, 170, 16), (2, 200, 0), (2, 90, 0), (1, 170, 16), (3, 2, 0), (3, 1, 0), (4, 30, 30), (5, 0, 0),
             (0, 280, 12), (0, 20, 20))

SEEDS = {
    "byte_editor": bytes([0]) + text("Level") + i32(1) + i32(3, 0, 255, 300) + at(0, 0) + USER,
    "int_editor": bytes([2]) + text("Speed") + i32(7) + i32(5, 0, 10, 300) + at(0, 0) + USER,
    "int_editor_no_range": bytes([2]) + text("") + i32(7) + i32(5, 4, 4, 300) + at(0, 0) + USER,
    "int_editor_narrow": bytes([2]) + text("Narrow") + i32(7) + i32(5, 0, 10, 40) + at(0, 0) + USER,
    "float_editor": bytes([3]) + text("Blend") + i32(8) + f32(0.5, 0.0, 1.0) + i32(300) + at(4, 4) + USER,
    "colour": bytes([4]) + text("Tint") + i32(9) + i32(255, 128, 0, 255) + at(0, 0) + USER,
    "bit_group": bytes([5]) + text("Flags") + i32(0) + i32(1, 2, 5, 120)
    + i32(1) + text("one") + i32(1, 3) + i32(1) + text("two") + i32(2, 3) + i32(1) + text("pair") + i32(48, 0)
    + i32(0) + at(0, 0) + steps((0, 11, 22), (0, 11, 40), (1, 11, 22), (4, 0, 0), (5, 0, 0)),
    "string": bytes([6]) + text("Title") + i32(6) + text("old text") + i32(32) + at(0, 0) + USER,
    "string_long": bytes([6]) + text("T" * 300) + i32(6) + text("x" * 700) + i32(2000) + at(0, 0) + USER,
    "option_box": bytes([7]) + text("Mode") + i32(1) + i32(61, 62, 1, 250)
    + i32(1) + text("Off") + i32(0) + i32(1) + text("On") + i32(1) + i32(0) + at(0, 0) + USER,
    "button": bytes([8]) + text("Go") + i32(0) + i32(150, 1, 12) + at(0, 0) + USER,
    # Values no game should send: widths and channels at the ends of the int range.
    "button_widest": bytes([8]) + text("Go") + i32(0) + i32(-2147483392, 0, 12) + at(0, 0) + steps((4, -19790, 0)),
    "colour_extremes": bytes([4]) + text("Tint") + i32(9) + i32(-2147483648, 2147483647, 300, -5) + at(0, 0)
    + steps((4, 0, 0), (3, 1, 0), (3, 2, 0), (5, 0, 0)),
    "editor_widest": bytes([2]) + text("Speed") + i32(7) + i32(2147483647, -2147483648, 2147483647, 2147483647)
    + at(0, 0) + USER,
    "viewer": bytes([9]) + text("Frames") + i32(0) + i32(2, 21, 7) + at(0, 0)
    + steps((0, 100, 8)) + i32(42) + steps((4, 0, 0)),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
