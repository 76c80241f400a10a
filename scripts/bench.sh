#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks against the paced
# simulated lines; ends with the table of figures (figure, value, target, met).
# Usage: scripts/bench.sh [--readme] [benchmark options, e.g. --benchmark_filter=Short]
#   --readme  also writes the table into bench/README.md
# SC_BENCH_BUILD_DIR=<dir> builds there (release, benchmarks on) instead of build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
readme=0
args=()
for a in "$@"; do
  if [[ "$a" == "--readme" ]]; then readme=1; else args+=("$a"); fi
done
scripts/install-deps.sh
if [[ -n "${SC_BENCH_BUILD_DIR:-}" ]]; then
  dir="$SC_BENCH_BUILD_DIR"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BUILD_BENCH=ON >/dev/null
  cmake --build "$dir" --target sc-bench
else
  dir=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release --target sc-bench
fi
table="$(mktemp)"
trap 'rm -f "$table"' EXIT
status=0
"$dir/bench/sc-bench" --table="$table" "${args[@]}" || status=$?
if ((readme)) && [[ -s "$table" ]]; then
  {
    awk '/<!-- figures:begin -->/ { print; exit } { print }' bench/README.md
    echo
    echo "Measured $(date -u +%Y-%m-%d) on $(nproc) CPUs ($(uname -sr)):"
    echo
    cat "$table"
    echo
    awk 'found { print } /<!-- figures:end -->/ { found = 1; print }' bench/README.md
  } > bench/README.md.new
  mv bench/README.md.new bench/README.md
fi
# 2: some figure missed its target.
exit "$status"
