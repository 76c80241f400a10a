#!/usr/bin/env bash
# The main job: with no argument, `ctlr demo` against the built-in simulated
# controller; with a serial port (and an address), the same walk through a real
# device: identify, clock, process state.
# Usage: scripts/demo.sh [PORT [ADDRESS]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target ctlr >/dev/null
ctlr=build/debug/tools/ctlr/ctlr
if [[ $# -ge 1 ]]; then
  port="$1"; address="${2:-1}"
  "$ctlr" --port "$port" --address "$address" identify
  "$ctlr" --port "$port" --address "$address" clock get
  "$ctlr" --port "$port" --address "$address" process state
else
  "$ctlr" demo
fi
