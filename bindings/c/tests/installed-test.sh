#!/usr/bin/env bash
# The C interface and the Python package as a user meets them once installed:
# installs a build into a temporary prefix, builds the C example against the
# package (find_package and pkg-config) and runs it against the installed
# simulator, then imports the installed package with nothing of the build
# tree on any search path.
#
# Usage: bindings/c/tests/installed-test.sh [BUILD_DIR]   (build/debug by default)
#   SC_CONSUMER_CFLAGS, SC_CONSUMER_LDFLAGS   flags the build used (the sanitizer build needs them)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build/debug}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ctlrc-install-XXXXXX")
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
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
unset LD_LIBRARY_PATH PYTHONPATH
cflags=${SC_CONSUMER_CFLAGS:-}
ldflags=${SC_CONSUMER_LDFLAGS:-}

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
header=$(find "$prefix" -path '*/include/ctlr/ctlr.h' -print -quit)
[[ -n $header ]] || fail "no ctlr/ctlr.h installed"
libdir=$(dirname "$(find "$prefix" -name 'libctlrc.so*' -print -quit)")

echo "== the C example with find_package"
cmake -S "$root/bindings/c/examples" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure against the package"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build against the package"; }

echo "== the C example with pkg-config, as C99"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
${CC:-cc} -std=c99 -Wall -Wextra -Werror -pedantic $cflags -o "$work/ctlr_example_pc" \
  "$root/bindings/c/examples/ctlr_example.c" $(pkg-config --cflags --libs ctlrc) \
  -Wl,-rpath,"$(pkg-config --variable=libdir ctlrc)" $ldflags || fail "build with pkg-config"

echo "== run against the installed simulator"
link=$work/ttySIM
"$prefix/bin/ctlr-sim" --device k40:1 --device p9:5 --link "$link" </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [[ -L $link ]] && break
  sleep 0.05
done
[[ -L $link ]] || { cat "$work/sim.log"; fail "ctlr-sim did not start"; }
for program in "$work/cmake-build/ctlr_example" "$work/ctlr_example_pc"; do
  out=$("$program" "$link" 1 2>&1) || { echo "$out"; fail "$program"; }
  grep -q '^identity .*"family":"k40"' <<<"$out" && grep -q '^clock {"result":0' <<<"$out" ||
    { echo "$out"; fail "$program: output"; }
  echo "$program: ok"
done
out=$("$work/ctlr_example_pc" "$link" 9 2>&1) && fail "a silent address succeeded: $out"
grep -q "address 9: identify: no device answers" <<<"$out" || { echo "$out"; fail "silent address: $out"; }
echo "silent address: ok"

site=$(find "$prefix" -name '_native*.so' -path '*/ctlr/*' -print -quit)
if [[ -z $site ]]; then
  echo "== the Python package was not built: not checked"
elif [[ $cflags == *sanitize* ]]; then
  echo "== the installed Python package: not loaded in a sanitizer build (the interpreter has no sanitizer runtime)"
else
  echo "== the installed Python package"
  PYTHONPATH=$(dirname "$(dirname "$site")") /usr/bin/python3 -c '
import sys, ctlr
assert ctlr.__file__.startswith(sys.argv[2]), ctlr.__file__
with ctlr.open(sys.argv[1], 5) as d:
    assert d.family == "p9", d.family
print("python: ok", d.family, d.serial)
' "$link" "$prefix" || fail "the installed Python package"
fi
