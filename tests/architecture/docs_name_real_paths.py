#!/usr/bin/env python3
"""Fails when docs/*.md or README.md name an engine/, game/ or tests/ path (or one under platform/,
the engine layer's old name) that is not in the tree, naming the page, the line and the path.
A path may name a header without its extension (game/pages/PausePage); brace lists expand
(Engine.{h,cpp}); placeholders (<folder>, TARGET, *) are not paths.

Usage: docs_name_real_paths.py [ROOT]   (default: the clone)."""
import glob
import os
import re
import sys

PATH = re.compile(r"(?<![\w/.-])((?:engine|game|tests|platform)/[\w./{},<>*-]*)")
# The component guide's example, as a reader writes it into the game (the page's own copy lives
# in tests/guide/).
TO_BE_WRITTEN = {"game/level/Spinner.h", "game/level/Spinner.cpp", "tests/game/level/SpinnerTest.cpp"}


def expand(path):
    m = re.search(r"\{([^{}]*)\}", path)
    if not m:
        return [path]
    return [e for alt in m.group(1).split(",") for e in expand(path[: m.start()] + alt + path[m.end():])]


def placeholder(path):
    return any(c in path for c in "<>*") or any(re.fullmatch(r"[A-Z]{3,}", part) for part in path.split("/"))


def exists(root, path):
    full = os.path.join(root, path)
    return os.path.exists(full) or (not os.path.splitext(path)[1] and os.path.exists(full + ".h"))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    pages = sorted(glob.glob(os.path.join(root, "docs", "*.md"))) + [os.path.join(root, "README.md")]
    missing = 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for m in PATH.finditer(line):
                    token = m.group(1).rstrip(".,;:)")
                    if placeholder(token):
                        continue
                    for path in expand(token):
                        if path in TO_BE_WRITTEN or exists(root, path):
                            continue
                        print(f"{os.path.relpath(page, root)}:{number}: {path} is not in the tree")
                        missing += 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
