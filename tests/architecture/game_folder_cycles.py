#!/usr/bin/env python3
"""Fails on any include cycle between the game's folders (game/<folder>/), naming each cycle and the
include lines that close it. The game's folders read in one direction only: a folder that needs
another's code never gives that folder a way back to its own, however long the way round.

Usage: game_folder_cycles.py [ROOT]   (ROOT: the folder that holds game/; default: the clone)."""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*[<"]game/([^/">]+)/')


def folder_includes(root):
    """{(from, to): [file:line, ...]} for every include of one game folder by another."""
    edges = {}
    game = os.path.join(root, "game")
    for here, _, files in os.walk(game):
        rel = os.path.relpath(here, game)
        if rel == ".":
            continue
        source = rel.split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(here, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) != source:
                        where = f"{os.path.relpath(path, root)}:{number}"
                        edges.setdefault((source, m.group(1)), []).append(where)
    return edges


def strongly_connected(graph):
    """The graph's strongly connected components of more than one folder (Tarjan's algorithm)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def shortest_cycle(graph, part, start):
    """A shortest cycle through `start` inside a strongly connected component."""
    inside = set(part)
    paths = {start: [start]}
    queue = [start]
    while queue:
        v = queue.pop(0)
        for w in sorted(graph.get(v, ())):
            if w not in inside:
                continue
            if w == start:
                return paths[v] + [start]
            if w not in paths:
                paths[w] = paths[v] + [w]
                queue.append(w)
    return [start, start]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(os.path.join(root, "game")):
        print(f"{root}: no game/ folder to check", file=sys.stderr)
        return 2
    edges = folder_includes(root)
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    parts = strongly_connected(graph)
    for part in parts:
        print(f"include cycle between game folders {', '.join(part)}:")
        # A shortest cycle through each of them, each cycle named once, from its first folder.
        cycles = []
        for start in part:
            ring = shortest_cycle(graph, part, start)[:-1]
            first = ring.index(min(ring))
            ring = ring[first:] + ring[:first]
            if ring not in cycles:
                cycles.append(ring)
        for ring in cycles:
            cycle = ring + ring[:1]
            print(f"  {' -> '.join(cycle)}")
            for a, b in zip(cycle, cycle[1:]):
                print(f"    {a} -> {b}: " + ", ".join(edges[(a, b)]))
    return 1 if parts else 0


if __name__ == "__main__":
    sys.exit(main())
