#!/usr/bin/env bash
# The long fault soak, for runs outside CI: every case of the soak repeated
# with fresh faults for about an hour (or the minutes given), side by side, in
# the debug build. Prints each round's figures; fails when any case took a
# wrong answer (or hung, spun or missed its figures).
# Usage: scripts/soak.sh [minutes]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-60}"
scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target FaultSoak
soak=build/debug/soak/FaultSoak
logs="$(mktemp -d)"
pids=()
for case in $("$soak" --gtest_list_tests --gtest_filter='FaultSoakCases.*' | sed -n 's/^  \([A-Za-z0-9]*\).*/\1/p'); do
  SOAK_MINUTES="$minutes" "$soak" --gtest_filter="FaultSoakCases.$case" >"$logs/$case.log" 2>&1 &
  pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
grep -h '^soak ' "$logs"/*.log
grep -h -A3 'Failure' "$logs"/*.log || true
rm -rf "$logs"
[[ $status -eq 0 ]] && echo "soak: every case passed for ${minutes} minutes" || echo "soak: FAILED"
exit $status
