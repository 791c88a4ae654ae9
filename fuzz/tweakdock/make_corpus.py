#!/usr/bin/env python3
"""Writes the seed inputs of the AGE fuzz target: what a game sends, in its wire format."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

NODELIST, NODE, EDITOR, VIEW, BUTTON, VIEWER, LABEL, END = 100, 101, 102, 104, 105, 107, 108, 200
CALLBACK, DEFERRED, SECTION, SECTION_END, GROUP, GROUP_END = 207, 208, 300, 301, 302, 303
REGENERATE, REFRESH, OPEN_FILENAME, SAVE_FILENAME, CLOSEDOWN = 402, 403, 404, 405, 65535


def i(*values):
    return b"".join(struct.pack(">i", v) for v in values)


def f(*values):
    return b"".join(struct.pack(">f", v) for v in values)


def s(text):
    data = text.encode()
    return i(len(data)) + data


def group(name, body):
    return i(GROUP) + s(name) + body + i(GROUP_END)


def section(name, body, open_flag=1):
    return i(SECTION, open_flag) + s(name) + body + i(SECTION_END)


def view(body):
    return i(VIEW) + s("view") + i(1) + body + i(END)


elements = (
    i(EDITOR) + s("int") + i(2, 7, 5, 0, 10, 300)
    + i(EDITOR) + s("short") + i(1, 8, 1, 0, 5, 100)
    + i(EDITOR) + s("byte") + i(0, 9, 1, 0, 255, 80)
    + i(EDITOR) + s("float") + i(3, 10) + f(1.5, 0.0, 2.0) + i(200)
    + i(EDITOR) + s("colour") + i(4, 11, 1, 2, 3, 4)
    + i(EDITOR) + s("image") + i(5, 12)
    + i(EDITOR) + s("bits") + i(7, 13, 1, 2, 5, 90, 1) + s("a") + i(1, 0, 1) + s("b") + i(2, 1, 0)
    + i(EDITOR) + s("string") + i(8, 14) + s("text") + i(32)
    + i(EDITOR) + s("options") + i(9, 15, 1, 2, 20, 150, 1) + s("low") + i(10, 1) + s("mid") + i(20, 0)
    + i(BUTTON) + s("go") + i(100, 1, 16)
    + i(VIEWER) + s("fps") + i(2, 17, 60)
    + i(VIEWER) + s("time") + i(3, 18) + f(0.5)
    + i(LABEL) + s("note")
)

seeds = {
    "nodelist": i(NODELIST) + s("objects") + i(NODE, 1) + s("world") + i(0, NODE, 2) + s("player") + i(0, END, END, END),
    "nodelist_single": i(NODELIST) + s("one") + i(NODE, 5) + s("only") + i(0, END, END),
    "view_all_elements": view(section("S", group("G", elements))),
    "view_nested": view(section("A", section("B", group("G", i(LABEL) + s("x")), 0) + group("H", i(LABEL) + s("y")))),
    "view_callback": view(i(CALLBACK, 1, 9) + section("S", group("G", i(LABEL) + s("a") + i(CALLBACK, 0, 3) + i(LABEL) + s("b")))),
    "view_deferred": view(section("S", i(DEFERRED, 4) + group("G", i(DEFERRED, 5))) + i(DEFERRED, 6)),
    "view_empty": view(b""),
    "editor_outside_group": view(section("S", i(EDITOR) + s("x") + i(2, 1, 0, 0, 1, 1))),
    "group_in_group": view(section("S", i(GROUP) + s("a") + i(GROUP) + s("b"))),
    "group_left_open": view(i(GROUP) + s("a") + i(END)) + view(i(GROUP) + s("b")),
    "service_messages": i(REGENERATE, REFRESH, 999) + i(OPEN_FILENAME) + s("open") + i(SAVE_FILENAME) + s("save") + i(END),
    "closedown": i(REFRESH, CLOSEDOWN, REFRESH),
    "cut_short": view(section("S", group("G", i(EDITOR) + s("x") + i(2, 1, 5))))[:-2],
}

os.makedirs(HERE, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)
