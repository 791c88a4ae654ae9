#!/usr/bin/env python3
"""Writes the seed inputs of the link fuzz target: what a server sends to a game. The first byte
of each input is the size of the pieces it is cut into (0: one piece)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

GENAGE, VALUE, CALL_WAIT, CALL, FETCH_VALUE, FETCH_GROUPS = 202, 203, 204, 205, 206, 209
NODELIST_CLOSED, CLOSEDOWN = 500, 65535
# Ids the fuzz target's game gives: objects 1 and 2; elements of object 1, then the deferred
# section of object 2 and its element, once their views were asked for in this order.
SPEED, LEVEL, BLEND, MODE, TITLE, FLAGS, TINT, FRAMES, BURST, LOAD, REBUILD, LATER_SECTION, LATER = range(1, 14)


def i(*values):
    return b"".join(struct.pack(">i", v) for v in values)


def f(value):
    return struct.pack(">f", value)


def s(text):
    data = text.encode()
    return i(len(data)) + data


views = i(GENAGE, 1, GENAGE, 2)
edits = (i(VALUE, 2, SPEED, 7) + i(VALUE, 0, LEVEL, 4) + i(VALUE, 3, BLEND) + f(0.25) + i(VALUE, 9, MODE, 5)
         + i(VALUE, 8, TITLE) + s("abc") + i(VALUE, 7, FLAGS, 2) + i(VALUE, 4, TINT, 1, 2, 3, 4))
calls = i(FETCH_VALUE, 2, FRAMES, CALL, BURST, CALL_WAIT, REBUILD)
questions = i(CALL_WAIT, LOAD) + s("/tmp/a") + i(VALUE, 2, SPEED, 3) + s("/tmp/b") + s("/tmp/c") + i(CALL_WAIT, LOAD, 0)
deferred = i(FETCH_GROUPS, LATER_SECTION, VALUE, 2, LATER, 2, FETCH_GROUPS, 99)
bad = (i(777) + i(VALUE, 5) + i(VALUE, 2, 99, 1) + i(VALUE, 3, BLEND) + f(float("nan")) + i(VALUE, 9, MODE, 4)
       + i(VALUE, 8, TITLE) + s("toolong") + i(CALL, SPEED, GENAGE, 42, NODELIST_CLOSED))
seeds = {
    "edits": views + edits,
    "calls": views + calls,
    "questions": views + questions,
    "deferred": views + deferred,
    "bad": views + bad,
    "huge_text": views + i(VALUE, 8, TITLE, 1 << 30),
    "closedown": views + edits + i(CLOSEDOWN) + edits,
}

os.makedirs(HERE, exist_ok=True)
for name, body in seeds.items():
    for piece in (0, 1, 3, 7):
        with open(os.path.join(HERE, "seed_%s_%d" % (name, piece)), "wb") as out:
            out.write(bytes([piece]) + body)
