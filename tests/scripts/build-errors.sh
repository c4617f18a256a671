#!/usr/bin/env bash
# A compile error reaches the terminal: in a copy of the tree with one source file broken,
# scripts/play (which builds before it starts the game) fails and prints the compiler's error,
# naming the file. The copy builds the suite's build type, so that the shared compiler cache
# makes it quick.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar -C "$root" --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
echo 'int broken = ;' >>"$copy/game/level/LevelManager.cpp"

status=0
SG_BUILD_TYPE=RelWithDebInfo "$copy/scripts/play" --version >"$copy/out.txt" 2>&1 || status=$?
fail() {
  echo "build-errors: $1; what scripts/play printed:" >&2
  cat "$copy/out.txt" >&2
  exit 1
}
[ "$status" != 0 ] || fail "scripts/play succeeded with a broken source file"
grep -q 'LevelManager.cpp.*error' "$copy/out.txt" || fail "the compiler's error naming game/level/LevelManager.cpp is not shown"
grep -q 'int broken = ;' "$copy/out.txt" || fail "the broken line is not shown"
echo "build-errors: the compile error reached the terminal (exit $status)"
