#!/usr/bin/env python3
"""The component guide (docs/adding-a-component.md) shows its example files whole: every code block
that opens with the comment "// tests/guide/<file>" must be that file, letter for letter, and every
source file of tests/guide must be shown, so that what a newcomer copies from the page is what CI
builds and tests (test_guide)."""
import itertools
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parents[2]
page = root / "docs" / "adding-a-component.md"
name = page.relative_to(root)
shown = {}
for block in re.findall(r"^```[a-z]*\n(.*?)^```$", page.read_text(), re.S | re.M):
    m = re.fullmatch(r"// (tests/guide/\S+)", block.split("\n", 1)[0])
    if m:
        shown[m.group(1)] = block

failed = False
for file in sorted(p for p in (root / "tests" / "guide").iterdir() if p.suffix in (".h", ".cpp")):
    path = file.relative_to(root).as_posix()
    block = shown.pop(path, None)
    if block is None:
        print(f"{name}: {path} is not shown (a code block opening with '// {path}')")
        failed = True
    elif block != file.read_text():
        pairs = itertools.zip_longest(block.split("\n"), file.read_text().split("\n"), fillvalue="(nothing)")
        n, (a, b) = next((n, ab) for n, ab in enumerate(pairs, 1) if ab[0] != ab[1])
        print(f"{name}: the block of {path} differs from the file at line {n}:\n  page: {a}\n  file: {b}")
        failed = True
for path in shown:
    print(f"{name}: a block opens with '// {path}', which is no source file of tests/guide")
    failed = True
sys.exit(1 if failed else 0)
