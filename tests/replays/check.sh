#!/usr/bin/env bash
# Replays every recorded run of this folder and checks it: the runner's pose as the recording noted
# it (--verify: a change that moves the runner fails naming the frame) and the level's line as it
# came out when it was played (FILE.sgrun beside FILE.txt).
# Usage: tests/replays/check.sh STOPGO [NODE_STOPGO_JS]
# With the node build of the game, each run is replayed under node too. The two builds' math
# libraries round a few functions differently in the last bit (docs/web.md), so under node only
# the outcome is checked (the line but for its time, that within 1 s), not the pose.
set -euo pipefail
stopgo=$1
node_js=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0
count=0
for run in "$here"/*.sgrun; do
  name=$(basename "$run" .sgrun)
  expected="$here/$name.txt"
  count=$((count + 1))
  if ! got=$("$stopgo" --replay "$run" --verify 2>"$err"); then
    echo "FAIL: $name: $(grep '^stopgo: ' "$err" | tail -n 1)" >&2
    failed=1
  elif [ "$got" != "$(cat "$expected")" ]; then
    echo "FAIL: $name: the replay's lines are not the recorded ones (recorded < > replayed):" >&2
    diff "$expected" <(echo "$got") >&2 || true
    failed=1
  fi
  if [ -n "$node_js" ]; then
    web=$(node "$node_js" --replay "$run" 2>/dev/null) || { echo "FAIL: $name: the node build refused the replay" >&2; failed=1; continue; }
    if ! awk -v web="$web" '
        function key(line) { t = line; sub(/ after [0-9.]+ s,/, " after _ s,", t); return t }
        function secs(line) { match(line, / after [0-9.]+ s/); return substr(line, RSTART + 7, RLENGTH - 9) + 0 }
        { n = split(web, w, "\n"); if (n < NR || key(w[NR]) != key($0)) bad = 1; d = secs(w[NR]) - secs($0); if (d > 1 || d < -1) bad = 1; lines = NR }
        END { exit (bad || n != lines) }' "$expected"; then
      echo "FAIL: $name: under node the outcome differs (recorded < > node):" >&2
      diff "$expected" <(echo "$web") >&2 || true
      failed=1
    fi
  fi
done
[ "$count" -gt 0 ] || { echo "FAIL: no recorded runs in $here" >&2; exit 1; }
[ "$failed" -eq 0 ] && echo "replays: $count recorded runs play back as recorded${node_js:+ (and alike in outcome under node)}"
exit "$failed"
