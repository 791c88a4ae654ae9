#!/usr/bin/env python3
"""Checks every include of the tree against the table "Who may include what" of
docs/architecture.md and prints each one the table does not allow; exits 1 when there is one.

  tools/check_includes.py            the table's check
  tools/check_includes.py --cycles   also the include cycles between units (a .cpp and its .h
                                     count as one), listed; exits 1 when there is one

A row's first cell names rooms (folders in backquotes), its second what they may include
beside their own room and the system's headers: folders (`hostkit/`), files
(`meshgate/shapeimportfilter.h`), the project's angle headers (`<windows.h>`), families of
system headers that only the rows naming them may include (`<X11/*>`), and "every room
above" for the rooms of the rows before it.
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE_TITLE = "## Who may include what"
ANGLE_DIRS = ("platform/include/", "platform/kit/", "")
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TICKED = re.compile(r"`([^`]+)`")


class Row:
    def __init__(self, rooms, allowed, above):
        self.rooms = rooms
        self.folders = [a for a in allowed if a.endswith("/") and not a.startswith("<")] + above
        self.files = [a for a in allowed if not a.endswith("/") and not a.startswith("<")]
        self.angles = [a[1:-1] for a in allowed if a.startswith("<") and "*" not in a]
        self.families = [a[1:-1].rstrip("*") for a in allowed if a.startswith("<") and "*" in a]


def read_table():
    lines = (ROOT / "docs/architecture.md").read_text().splitlines()
    start = lines.index(TABLE_TITLE)
    rows, rooms_so_far = [], []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) != 2 or set(cells[1]) <= set("-"):
            continue
        rooms = [r for r in TICKED.findall(cells[0]) if r.endswith("/")]
        if not rooms:
            continue
        above = list(rooms_so_far) if "every room above" in cells[1] else []
        rows.append(Row(rooms, TICKED.findall(cells[1]), above))
        rooms_so_far += rooms
    return rows


def tree_files():
    out = subprocess.run(["git", "ls-files"], cwd=ROOT, check=True, capture_output=True, text=True).stdout
    return {f for f in out.splitlines() if SOURCE.search(f)}


def resolve(source, kind, name, files):
    """The tree's file an include names, or None for a system header."""
    here = str(Path(source).parent)
    candidates = [f"{here}/{name}", name] if kind == '"' else [d + name for d in ANGLE_DIRS]
    for candidate in candidates:
        path = str(Path(candidate))
        if path in files:
            return path
    return None


def room_of(path, rows):
    best = None
    for row in rows:
        for room in row.rooms:
            if path.startswith(room) and (best is None or len(room) > len(best[1])):
                best = (row, room)
    return best


def allowed(row, room, target, header, families):
    if target is None:
        limited = [f for f in families if header.startswith(f)]
        return not limited or any(header.startswith(f) for f in row.families)
    if target.startswith(room) or target in row.files:
        return True
    if any(target.startswith(f) for f in row.folders):
        return True
    return any(target == d + a for a in row.angles for d in ANGLE_DIRS)


def includes_of(files):
    for source in sorted(files):
        text = (ROOT / source).read_text(errors="replace").splitlines()
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                kind, name = match.groups()
                yield source, number, name, resolve(source, kind, name, files)


def check_table(files, rows):
    families = {f for row in rows for f in row.families}
    faults = 0
    for source, number, name, target in includes_of(files):
        place = room_of(source, rows)
        if place is None:
            print(f"{source}: no row of the table holds this file")
            faults += 1
            break
        row, room = place
        if not allowed(row, room, target, name, families):
            print(f"{source}:{number}: {room} may not include {target or '<' + name + '>'}")
            faults += 1
    return faults


def unit(path):
    return re.sub(r"\.[a-z]+$", "", path)


def cycles(files):
    graph = {}
    for source, _, _, target in includes_of(files):
        graph.setdefault(unit(source), set())
        if target and unit(target) != unit(source):
            graph[unit(source)].add(unit(target))
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):  # Tarjan's strongly connected components
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def main():
    files = tree_files()
    rows = read_table()
    faults = check_table(files, rows)
    print(f"includes: {faults} against the table of docs/architecture.md")
    if "--cycles" in sys.argv[1:]:
        found = cycles(files)
        for component in found:
            print(f"cycle of {len(component)} units: {' '.join(component)}")
        print(f"include cycles: {len(found)}")
        faults += len(found)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
