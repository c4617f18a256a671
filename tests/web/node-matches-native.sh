#!/usr/bin/env bash
# The web build plays exactly as the desktop build: the win bot's summary lines under node (the
# WebAssembly build with the machine's own file system) are the desktop binary's, line for line,
# for several seeds over the first six levels (every kind of hazard, and the levels where steering
# starts to count); and a prefs store written by either build is read by the
# other, which plays on from it with the same result as the writer would.
# Usage: tests/web/node-matches-native.sh NATIVE_STOPGO NODE_STOPGO_JS
set -euo pipefail
native=$1
node_js=$2
levels=6  # the first six: the whole pack under node would take several minutes a seed
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

web() { node "$node_js" "$@"; }
differ() {  # differ WHAT FILE_A FILE_B
  if ! cmp -s "$2" "$3"; then
    echo "FAIL: $1 differ (desktop < > web):" >&2
    diff "$2" "$3" >&2 || true
    failed=1
  fi
}

for seed in 1 7 42; do
  "$native" --headless --bot win --levels "$levels" --seed "$seed" --data-dir "$work/n$seed" >"$work/n$seed.txt" 2>>"$work/stderr"
  web --headless --bot win --levels "$levels" --seed "$seed" --data-dir "$work/w$seed" >"$work/w$seed.txt" 2>>"$work/stderr"
  [ "$(wc -l <"$work/n$seed.txt")" -eq "$levels" ] || { echo "FAIL: seed $seed: the desktop build played $(wc -l <"$work/n$seed.txt") levels, not $levels" >&2; failed=1; }
  differ "seed $seed: the bot's lines" "$work/n$seed.txt" "$work/w$seed.txt"
  # Each build reads the store the other wrote as it wrote it.
  "$native" prefs --data-dir "$work/w$seed" >"$work/n-reads-w$seed.txt"
  web prefs --data-dir "$work/n$seed" >"$work/w-reads-n$seed.txt"
  "$native" prefs --data-dir "$work/n$seed" >"$work/n-reads-n$seed.txt"
  differ "seed $seed: the store the web build wrote, read by the desktop build" "$work/n-reads-n$seed.txt" "$work/n-reads-w$seed.txt"
  differ "seed $seed: the store the desktop build wrote, read by the web build" "$work/n-reads-n$seed.txt" "$work/w-reads-n$seed.txt"
done

# Playing on from the other build's store: the level, the wallet and the lines go on alike.
cp -r "$work/n1" "$work/n1-by-web"
cp -r "$work/w1" "$work/w1-by-native"
"$native" --headless --bot win --levels 2 --seed 5 --data-dir "$work/w1-by-native" >"$work/on-native.txt" 2>>"$work/stderr"
web --headless --bot win --levels 2 --seed 5 --data-dir "$work/n1-by-web" >"$work/on-web.txt" 2>>"$work/stderr"
differ "playing on from the other build's store" "$work/on-native.txt" "$work/on-web.txt"
grep -q "wallet" "$work/on-native.txt" || { echo "FAIL: no level lines when playing on" >&2; failed=1; }

[ "$failed" -eq 0 ] && echo "node matches native: 3 seeds x $levels levels, stores read both ways"
exit "$failed"
