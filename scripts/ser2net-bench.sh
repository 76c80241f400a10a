#!/usr/bin/env bash
# What a default ser2net in front of the line costs: `ctlr recording get 0`
# of a K40 on a paced pseudo-terminal (ctlr-sim --pace), read on the tty and
# through ser2net by RFC 2217 and by raw TCP on loopback, RUNS times each
# (median wall time of the whole command, with the learnt network allowance
# the trace shows last); then the benchmark of one short exchange through
# ser2net against the same exchange on the tty (bench BM_Ser2net).
#
# Usage: scripts/ser2net-bench.sh [BUILD_DIR] [RUNS]   (default build/debug, 5)
# Needs /usr/sbin/ser2net (Debian package ser2net); nothing is installed or
# left behind, everything listens on 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/debug}"
runs="${2:-5}"
sim="$dir/sim/ctlr-sim"
ctlr="$dir/tools/ctlr/ctlr"
bench="$dir/bench/sc-bench"
ser2net=/usr/sbin/ser2net
[[ -x $ser2net ]] || { echo "ser2net is not installed ($ser2net)" >&2; exit 2; }
[[ -x $sim && -x $ctlr ]] || { echo "build $sim and $ctlr first" >&2; exit 2; }
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

"$sim" --device k40:1 --pace >"$work/tty" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/tty ]] && break; sleep 0.1; done
tty="$(head -1 "$work/tty")"

# ser2net's defaults but for where it listens and the tty's rate.
rfc_port=$(free_port)
raw_port=$(free_port)
cat >"$work/ser2net.yaml" <<EOF
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc_port
  connector: serialdev,$tty,19200n81,local
connection: &raw
  accepter: tcp,127.0.0.1,$raw_port
  connector: serialdev,$tty,19200n81,local
EOF
"$ser2net" -n -u -c "$work/ser2net.yaml" 2>"$work/ser2net.log" &
pids+=($!)
for _ in $(seq 100); do
  ss -ltn 2>/dev/null | grep -q "127.0.0.1:$raw_port " && break
  sleep 0.05
done

# median wall seconds of RUNS runs of ctlr with the given port; the last
# run's allowance (from its trace) and whether every run read the same
measure() {
  local port=$1 i t0 t1 times=() allowance="-"
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s.%N)
    "$ctlr" --port "$port" --address 1 --trace recording get 0 >"$work/out.$i" 2>"$work/trace.$i" ||
      { echo "FAILED: ctlr --port $port recording get 0" >&2; tail -3 "$work/trace.$i" >&2; exit 1; }
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
    cmp -s "$work/out.$i" "$work/out.0" || { echo "FAILED: different output on $port" >&2; exit 1; }
  done
  allowance=$(grep -oE 'allowance [0-9]+ ms' "$work/trace.$((runs - 1))" | tail -1 || true)
  printf '%s\n' "${times[@]}" | sort -n | awk -v a="${allowance:--}" '{v[NR]=$1} END {printf "%.3f s (%s)\n", v[int((NR+1)/2)], a}'
}

tty_s=$(measure "$tty")
rfc_s=$(measure "rfc2217://127.0.0.1:$rfc_port")
raw_s=$(measure "tcp://127.0.0.1:$raw_port")
echo "recording get 0 (K40, paced pty, median of $runs):"
echo "  tty:                  $tty_s"
echo "  ser2net RFC 2217:     $rfc_s   x$(echo "scale=3; ${rfc_s%% *} / ${tty_s%% *}" | bc)"
echo "  ser2net raw TCP:      $raw_s   x$(echo "scale=3; ${raw_s%% *} / ${tty_s%% *}" | bc)"

cleanup
pids=()
work="$(mktemp -d)"
if [[ -x $bench ]]; then
  echo "one short exchange through ser2net against the tty:"
  "$bench" --benchmark_filter=BM_Ser2net 2>&1 | grep -E "short read through ser2net|Ser2net" || true
fi
