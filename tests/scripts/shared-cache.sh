#!/usr/bin/env bash
# A plain CMake build compiles through the shared compiler cache: two build folders configured
# with nothing but `cmake -S -B`, in two copies of the tree, compile the same source, and the
# second is served from the cache the first filled (a private, empty CCACHE_DIR here).
set -euo pipefail
command -v ccache >/dev/null || { echo "shared-cache: skipped, ccache is not installed"; exit 0; }
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DIR="$work/cache"
object=CMakeFiles/sg_engine.dir/engine/core/Random.cpp.o
for clone in one two; do
  mkdir "$work/$clone"
  tar -C "$root" --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$work/$clone" -xf -
  cmake -S "$work/$clone" -B "$work/$clone/build" -G Ninja >/dev/null
  cmake --build "$work/$clone/build" --target "$object" >/dev/null
done
hits=$(ccache --print-stats | awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { n += $2 } END { print n + 0 }')
if [ "$hits" -lt 1 ]; then
  echo "shared-cache: the second build folder's compile missed the cache:" >&2
  ccache --show-stats >&2
  exit 1
fi
echo "shared-cache: the second build folder's compile came from the cache"
