#!/usr/bin/env bash
# End-to-end check of the transport on a line whose replies come late: every
# model's long transfers are read on a clean line once, then RUNS times on a
# line where 30% of the replies are 0.3-4 s late. Each run must print what the
# clean line gave, or fail with exit 4; a different output with exit 0 is a
# wrong answer taken for the right one.
# Usage: scripts/late-replies-check.sh [BUILD_DIR] [RUNS]   (default build/debug, 10)
# A wrong output is kept as late-wrong-N.json (with the reference) in the current
# directory's build/ for a look.
set -uo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/debug}"
runs="${2:-10}"
sim="$dir/sim/ctlr-sim"
ctlr="$dir/tools/ctlr/ctlr"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

devices=(--device k40:1 --device k12x:2 --device k12:3 --device p9j:4 --device p9gk:5)
# address|model|command
checks=(
  "1|k40|program get 1"
  "1|k40|recording get 0"
  "2|k12x|program get 1"
  "2|k12x|recording get 0"
  "3|k12|program get 1"
  "4|p9j|week"
  "5|p9gk|calendar"
)

# The simulated devices date what they store by the second they start in:
# both lines start in the same second, so that their records are the same.
python3 -c 'import time; time.sleep(1.02 - time.time() % 1)'
"$sim" "${devices[@]}" > "$work/clean.tty" 2>/dev/null &
pids+=($!)
"$sim" "${devices[@]}" --late 0.3 --late-ms 300 --late-ms-max 4000 --seed 11 > "$work/late.tty" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/clean.tty" && -s "$work/late.tty" ]] && break; sleep 0.1; done
clean="$(head -1 "$work/clean.tty")"
late="$(head -1 "$work/late.tty")"
wrong=0
kept=0
# The outputs compared without what differs from run to run by nature: the
# `device` block a program file carries (when and by which tool version it
# was read) is no part of what the device sent.
comparable() {
  python3 -c '
import json, sys
text = open(sys.argv[1]).read()
try:
    doc = json.loads(text)
except ValueError:
    sys.stdout.write(text)
    sys.exit(0)
if isinstance(doc, dict):
    doc.pop("device", None)
json.dump(doc, sys.stdout, indent=1, sort_keys=True)
' "$1"
}
for c in "${checks[@]}"; do
  IFS='|' read -r address model command <<<"$c"
  # shellcheck disable=SC2086
  timeout 600 "$ctlr" --port "$clean" --address "$address" --json $command > "$work/ref" 2>/dev/null
  right=0 failed=0 bad=0 other=0
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086
    timeout 600 "$ctlr" --port "$late" --address "$address" --json $command > "$work/out" 2>"$work/err"
    status=$?
    if ((status == 0)); then
      comparable "$work/ref" > "$work/ref.cmp" && comparable "$work/out" > "$work/out.cmp"
      if cmp -s "$work/ref.cmp" "$work/out.cmp"; then right=$((right + 1)); else
        bad=$((bad + 1))
        kept=$((kept + 1))
        mkdir -p build && cp "$work/out" "build/late-wrong-$kept.json" && cp "$work/ref" "build/late-wrong-$kept.ref.json"
      fi
    elif ((status == 4)); then failed=$((failed + 1))
    else other=$((other + 1)); sed 's/^/    /' "$work/err" | head -3
    fi
  done
  printf '%-5s %-22s %2d right, %2d failed (exit 4), %2d wrong with exit 0, %2d other exits\n' \
    "$model" "$command" "$right" "$failed" "$bad" "$other"
  wrong=$((wrong + bad + other))
done
exit $((wrong > 0))
