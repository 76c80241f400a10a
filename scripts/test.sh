#!/usr/bin/env bash
# Builds the project (debug, warnings as errors) and runs every test.
# Usage: scripts/test.sh [preset]   (debug by default; asan for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
