#!/usr/bin/env bash
# The main job. With no argument: `ctlr demo` against the built-in simulated
# controller, then the service `ctlrd --demo` (five simulated models on one
# line, the history in SQLite, the API and the plant's page) until Ctrl-C.
# With a serial port (and an address): the same walk through a real device:
# identify, clock, process state.
# Usage: scripts/demo.sh [--walk-only] [PORT [ADDRESS]]
#   --walk-only  the tool's walk only, without the service
set -euo pipefail
cd "$(dirname "$0")/.."
walk_only=0
if [[ "${1:-}" == "--walk-only" ]]; then walk_only=1; shift; fi
scripts/install-deps.sh
echo "== building (the first build takes a few minutes)"
cmake --preset debug >/dev/null
targets=(ctlr)
[[ -f ctlrd/CMakeLists.txt ]] && targets+=(ctlrd)
# Ninja's progress on one line of the terminal; the errors in full.
cmake --build --preset debug --target "${targets[@]}"
ctlr=build/debug/tools/ctlr/ctlr
if [[ $# -ge 1 ]]; then
  port="$1"; address="${2:-1}"
  "$ctlr" --port "$port" --address "$address" identify
  "$ctlr" --port "$port" --address "$address" clock get
  "$ctlr" --port "$port" --address "$address" process state
  exit 0
fi
echo "== the tool on a simulated controller"
"$ctlr" demo
ctlrd=build/debug/ctlrd/ctlrd
if ((walk_only)) || [[ ! -x "$ctlrd" ]]; then exit 0; fi
echo
echo "== the service on a simulated line of all five models (Ctrl-C stops it)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
listen=127.0.0.1:8470
# Another program on the default port: any free one.
if (exec 3<>/dev/tcp/127.0.0.1/8470) 2>/dev/null; then listen=127.0.0.1:0; fi
"$ctlrd" --demo --listen "$listen" --data "$data" | while IFS= read -r line; do
  echo "$line"
  if [[ "$line" == "listening on "* ]]; then
    url="${line#listening on }"
    echo "The plant page: ${url%/}/  (the API: ${url%/}/api/v1/devices; the token for writes: $data/token)"
  fi
done
