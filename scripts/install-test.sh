#!/usr/bin/env bash
# The installed tree, as a user meets it. Installs a build into a temporary
# prefix, checks that the installed programs start, builds the host example
# against the package through find_package and through pkg-config, and runs
# both against a simulated K40 served by the installed ctlr-sim. Nothing from
# the build tree is on any search path while they run.
#
# Usage: scripts/install-test.sh [BUILD_DIR]   (build/debug by default)
#   SC_CONSUMER_CXXFLAGS, SC_CONSUMER_LDFLAGS   flags the build used (the
#                                               sanitizer build needs them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/debug}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/sc-install-XXXXXX")
prefix=$work/prefix
sim_pid=""

cleanup() {
  if [[ -n $sim_pid ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
unset LD_LIBRARY_PATH

step "the README shows the host example as it is"
awk '/^`examples\/host_example.cpp`/ { want = 1 } want && /^```cpp$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$root/README.md" | diff - "$root/examples/host_example.cpp" ||
  fail "README.md and examples/host_example.cpp differ"

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
libdir=$(dirname "$(find "$prefix" -name 'libportlink.so*' -print -quit)")
[[ -d $libdir ]] || fail "no libportlink installed"

step "the installed programs start"
"$prefix/bin/ctlr" --help >/dev/null || fail "bin/ctlr does not start"
"$prefix/bin/ctlr" ports >/dev/null || fail "bin/ctlr ports"
"$prefix/bin/ctlr-sim" --help >/dev/null || fail "bin/ctlr-sim does not start"

step "build with find_package"
cxxflags=${SC_CONSUMER_CXXFLAGS:-}
ldflags=${SC_CONSUMER_LDFLAGS:-}
cmake -S "$root/examples/installed" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure against the package"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build against the package"; }

step "build with pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# The program names the directory of the libraries it links; what they need
# in turn they find through their own RUNPATH.
# shellcheck disable=SC2046,SC2086
${CXX:-c++} $cxxflags -o "$work/host_example_pc" "$root/examples/host_example.cpp" \
  $(pkg-config --cflags --libs drivers) -Wl,-rpath,"$(pkg-config --variable=libdir drivers)" $ldflags ||
  fail "build with pkg-config"

step "run both against a simulated K40"
link=$work/ttySIM
"$prefix/bin/ctlr-sim" --device k40:1 --link "$link" </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [[ -L $link ]] && break
  sleep 0.05
done
[[ -L $link ]] || { cat "$work/sim.log"; fail "ctlr-sim did not start"; }
for program in "$work/cmake-build/host_example" "$work/host_example_pc"; do
  out=$("$program" "$link" 1 2>&1) || { echo "$out"; fail "$program"; }
  grep -q "^family k40" <<<"$out" && grep -q "^program 1: " <<<"$out" || { echo "$out"; fail "$program: output"; }
  echo "$program: ok"
done
out=$("$work/cmake-build/call_by_name" "$link" 1 ProgramsGlobal_Settings_Get 2>&1) || { echo "$out"; fail "call_by_name"; }
grep -q "^ProgramOne_Get$" <<<"$out" && grep -q '"result_name": "no_errors"' <<<"$out" || { echo "$out"; fail "call_by_name: output"; }
echo "call_by_name: ok"
out=$("$prefix/bin/ctlr" --port "$link" identify 2>&1) || { echo "$out"; fail "installed ctlr identify"; }
echo "installed ctlr identify: ok"
