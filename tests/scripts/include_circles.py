#!/usr/bin/env python3
"""Finds circles in the quoted includes under src/.

A header and the source file of the same name make one unit. A circle of units that spans
more than one room fails the check; a circle inside one room is only reported, unless
--strict is given.

Usage: include_circles.py [--strict] SRC_DIR
"""

import re
import sys
from collections import deque
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")


def room_of(unit):
    """The room of a unit path relative to src/: core/model, core, data, bridge,
    kit/<sub>, editor, overlays (or its first folder for anything else)."""
    parts = unit.split("/")
    if parts[0] == "core" and len(parts) > 2 and parts[1] == "model":
        return "core/model"
    if parts[0] == "kit" and len(parts) > 2:
        return "kit/" + parts[1]
    return parts[0]


def read_units(src):
    """unit -> set of units it includes, for every .h and .cpp under src."""
    files = sorted(p for p in src.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)
    known = {p.relative_to(src).as_posix() for p in files}
    graph = {}

    for path in files:
        relative = path.relative_to(src).as_posix()
        unit = relative.rsplit(".", 1)[0]
        edges = graph.setdefault(unit, set())

        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            # Includes name files from src/; a name beside the including file is also tried.
            candidates = (target, (Path(relative).parent / target).as_posix())
            resolved = next((c for c in candidates if c in known), None)
            if resolved is None:
                continue
            included = resolved.rsplit(".", 1)[0]
            if included != unit:
                edges.add(included)

    return graph


def strongly_connected(graph):
    """The components of more than one unit (iterative Tarjan), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0

    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)

        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue

            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))

    return sorted(found)


def shortest_path(graph, start, goal, allowed):
    """Units from start to goal inside allowed, both ends included."""
    previous = {start: None}
    queue = deque([start])
    while queue:
        node = queue.popleft()
        if node == goal:
            path = []
            while node is not None:
                path.append(node)
                node = previous[node]
            return path[::-1]
        for child in sorted(graph.get(node, ())):
            if child in allowed and child not in previous:
                previous[child] = node
                queue.append(child)
    return None


def shortest_circle(graph, members, through, crossing=False):
    """A shortest circle inside members through unit `through`; only through an edge
    between rooms when crossing. None when there is none."""
    best = None
    for child in sorted(graph[through] & members):
        if crossing and room_of(through) == room_of(child):
            continue
        back = shortest_path(graph, child, through, members)
        if back is not None and (best is None or len(back) + 1 < len(best)):
            best = [through] + back
    return best


def circles_of(graph, component, crossing):
    """Circles that together pass every unit of the component, the first across rooms
    when the component spans rooms."""
    members = set(component)
    found = []
    if crossing:
        candidates = (shortest_circle(graph, members, u, True) for u in component)
        found.append(min((c for c in candidates if c), key=len))
    for unit in component:
        if not any(unit in circle for circle in found):
            found.append(shortest_circle(graph, members, unit))
    return found


def main(argv):
    strict = "--strict" in argv
    paths = [a for a in argv if not a.startswith("--")]
    if len(paths) != 1:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2

    src = Path(paths[0])
    graph = read_units(src)
    if not graph:
        print(f"no sources under {src}", file=sys.stderr)
        return 2

    failed = False
    for component in strongly_connected(graph):
        rooms = sorted({room_of(u) for u in component})
        crossing = len(rooms) > 1
        kind = "circle across rooms " + ", ".join(rooms) if crossing else "circle inside " + rooms[0]
        for circle in circles_of(graph, component, crossing):
            print(f"{kind}: {' -> '.join(circle)}")
        failed = failed or crossing or strict

    if failed:
        print("includes must point one way: move what both sides need below them, "
              "or hand it in as arguments or through a narrow interface")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
