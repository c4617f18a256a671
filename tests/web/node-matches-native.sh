#!/usr/bin/env bash
# The web build plays as the desktop build: the win bot's summary lines under node (the
# WebAssembly build with the machine's own file system) give the desktop binary's outcome for
# every level (the scene, won or lost, the reward, the wallet) for several seeds over the first six
# levels (every kind of hazard, and the levels where steering starts to count), in the same time
# to within a second; and a prefs store written by either build is read by the other, byte for
# byte, which plays on from it with the same result as the writer would.
# Why not the same time to the frame: the two builds' math libraries round a few functions (sines,
# arc tangents) differently in the last bit, and the physics of a limp body carries that on; where
# one falls against the runner (a shot contestant beside its lane) the runner is pushed a hair
# differently, which can move its finish by a few frames. The outcome must not move.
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
same_outcomes() {  # same_outcomes WHAT FILE_A FILE_B: the level lines alike but for the time, that within 1 s
  if ! awk '
      function key(line) { t = line; sub(/ after [0-9.]+ s,/, " after _ s,", t); return t }
      function secs(line) { match(line, / after [0-9.]+ s,/); return substr(line, RSTART + 7, RLENGTH - 9) + 0 }
      NR == FNR { a[FNR] = $0; n = FNR; next }
      { m = FNR; if (key($0) != key(a[FNR])) bad = 1; d = secs($0) - secs(a[FNR]); if (d > 1 || d < -1) bad = 1 }
      END { exit (bad || m != n) }' "$2" "$3"; then
    echo "FAIL: $1 differ in outcome or by more than 1 s (desktop < > web):" >&2
    diff "$2" "$3" >&2 || true
    failed=1
  elif ! cmp -s "$2" "$3"; then
    echo "note: $1 agree in outcome; times differ by less than a second:" >&2
    diff "$2" "$3" >&2 || true
  fi
}

for seed in 1 7 42; do
  "$native" --headless --bot win --levels "$levels" --seed "$seed" --data-dir "$work/n$seed" >"$work/n$seed.txt" 2>>"$work/stderr"
  web --headless --bot win --levels "$levels" --seed "$seed" --data-dir "$work/w$seed" >"$work/w$seed.txt" 2>>"$work/stderr"
  [ "$(wc -l <"$work/n$seed.txt")" -eq "$levels" ] || { echo "FAIL: seed $seed: the desktop build played $(wc -l <"$work/n$seed.txt") levels, not $levels" >&2; failed=1; }
  same_outcomes "seed $seed: the bot's lines" "$work/n$seed.txt" "$work/w$seed.txt"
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
same_outcomes "playing on from the other build's store" "$work/on-native.txt" "$work/on-web.txt"
grep -q "wallet" "$work/on-native.txt" || { echo "FAIL: no level lines when playing on" >&2; failed=1; }

[ "$failed" -eq 0 ] && echo "node matches native: 3 seeds x $levels levels alike in outcome, stores read both ways"
exit "$failed"
