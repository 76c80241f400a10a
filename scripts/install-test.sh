#!/usr/bin/env bash
# The installed tree, as a user meets it. Installs a build into a temporary
# prefix, checks that the installed programs start, builds the host example
# and the C interface's example against the package through find_package and
# through pkg-config, runs them against a simulated line (a K40 and a P9)
# served by the installed ctlr-sim, and imports the installed Python package.
# Nothing from the build tree is on any search path while they run.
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
unset LD_LIBRARY_PATH PYTHONPATH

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

ctlrc=$(find "$prefix" -path '*/include/ctlr/ctlr.h' -print -quit)
if [[ -n $ctlrc ]]; then
  step "the C interface's example with find_package"
  cmake -S "$root/bindings/c/examples" -B "$work/c-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/c-configure.log" 2>&1 ||
    { cat "$work/c-configure.log"; fail "configure the C example against the package"; }
  cmake --build "$work/c-build" >"$work/c-build.log" 2>&1 || { cat "$work/c-build.log"; fail "build the C example"; }

  step "the C interface's example with pkg-config, as C99"
  # shellcheck disable=SC2046,SC2086
  ${CC:-cc} -std=c99 -Wall -Wextra -Werror -pedantic $cxxflags -o "$work/ctlr_example_pc" \
    "$root/bindings/c/examples/ctlr_example.c" $(pkg-config --cflags --libs ctlrc) \
    -Wl,-rpath,"$(pkg-config --variable=libdir ctlrc)" $ldflags || fail "build the C example with pkg-config"
fi

step "run them against a simulated line"
link=$work/ttySIM
"$prefix/bin/ctlr-sim" --device k40:1 --device p9:5 --link "$link" </dev/null >"$work/sim.log" 2>&1 &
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

if [[ -n $ctlrc ]]; then
  for program in "$work/c-build/ctlr_example" "$work/ctlr_example_pc"; do
    out=$("$program" "$link" 1 2>&1) || { echo "$out"; fail "$program"; }
    grep -q '^identity .*"family":"k40"' <<<"$out" && grep -q '^clock {"result":0' <<<"$out" ||
      { echo "$out"; fail "$program: output"; }
    echo "$program: ok"
  done
  out=$("$work/ctlr_example_pc" "$link" 9 2>&1) && fail "a silent address succeeded: $out"
  grep -q "address 9: identify: no device answers" <<<"$out" || { echo "$out"; fail "silent address: $out"; }
  echo "C example, silent address: ok"
fi

site=$(find "$prefix" -name '_native*.so' -path '*/ctlr/*' -print -quit)
if [[ -z $site ]]; then
  step "the Python package was not built: not checked"
elif [[ $cxxflags == *sanitize* ]]; then
  step "the installed Python package: not loaded in a sanitizer build (the interpreter has no sanitizer runtime)"
else
  step "the installed Python package"
  PYTHONPATH=$(dirname "$(dirname "$site")") /usr/bin/python3 -c '
import sys, ctlr
assert ctlr.__file__.startswith(sys.argv[2]), ctlr.__file__
with ctlr.open(sys.argv[1], 5) as d:
    assert d.family == "p9", d.family
print("python: ok", d.family, d.serial)
' "$link" "$prefix" || fail "the installed Python package"
fi
