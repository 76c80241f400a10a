#!/usr/bin/env bash
# The Windows build, tested under wine: cross-builds the libraries and the
# Windows tests with mingw-w64 into build/win64, makes a wine prefix there,
# maps a Linux pseudo-terminal as the COM port COM5 (a device on the far end is
# played by portlink/tests-win/line_peer.py), serves a simulated line on
# loopback as a serial device server would (the Linux ctlr-sim --listen, raw
# and RFC 2217) for the tests of network ports, and runs the tests with ctest.
#
# Usage: scripts/windows-tests.sh
#   SC_WIN_BUILD_TYPE   CMake build type (Debug by default)
#   SC_WIN_FRESH=1      make a new wine prefix even if one is there
#   SC_WIN_CMAKE_ARGS   further arguments for the configure step
#   SC_WIN_DEBUG_INFO=0 build without debugging symbols (a third less compile
#                       time and a much faster link; CI runs so)
#
# Installs what it needs (mingw-w64, wine) with apt-get when it is missing.
# Every wine process, the wine server and the peer are ended on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/win64
winedir=$build/wine
build_type=${SC_WIN_BUILD_TYPE:-Debug}

export WINEPREFIX=$winedir/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" # no Mono or Gecko installers, no menu entries
unset DISPLAY WAYLAND_DISPLAY

test_com=COM5        # the pseudo-terminal, with the devices on its far end
sim_com=COM6         # the simulated controllers of ctlr-sim (Linux), for the end-to-end runs
gone_com=COM7        # listed by the system, but its device is not there
tty_link=$winedir/tty$test_com
sim_link=$winedir/tty$sim_com
linux_build=$root/build/debug

peer_pid=""
sim_pid=""
net_pids=()
server_started=""
t0=$SECONDS

step() { echo "== [$((SECONDS - t0)) s] $*"; }

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  # The server first: closing the pty under a running server hangs it up.
  if [[ -n $server_started ]]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
  fi
  local pid
  for pid in "$peer_pid" "$sim_pid" "${net_pids[@]}"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -f "$tty_link" "$sim_link"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

install_tools() {
  local pkgs=(g++-mingw-w64-x86-64 wine wine64 python3) missing=() p
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    step "installing ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

build_windows() {
  step "configure ($build_type)"
  mkdir -p "$build"
  local symbols=(-UCMAKE_CXX_FLAGS_DEBUG -UCMAKE_C_FLAGS_DEBUG)
  [[ ${SC_WIN_DEBUG_INFO:-1} == 0 ]] && symbols=(-DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_C_FLAGS_DEBUG=-g0)
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchains/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE="$build_type" -DSC_BUILD_TOOLS=ON -USC_SKIP "${symbols[@]}" ${SC_WIN_CMAKE_ARGS:-} \
    >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; return 1; }
  step "build"
  cmake --build "$build" -j "${SC_WIN_JOBS:-8}"
}

# A prefix of our own, with the COM ports declared where wine's mount manager
# reads them when the server starts (only those appear in SERIALCOMM).
make_prefix() {
  mkdir -p "$winedir"
  timeout 20 wineserver -k >/dev/null 2>&1 || true # one left from an earlier run
  if [[ ${SC_WIN_FRESH:-0} == 1 || ! -f $WINEPREFIX/system.reg ]]; then
    step "new wine prefix"
    rm -rf "$WINEPREFIX"
    timeout 180 wineboot -i </dev/null >"$winedir/wineboot.log" 2>&1 ||
      { cat "$winedir/wineboot.log"; return 1; }
  fi
  server_started=1
  timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v "$test_com" /t REG_SZ /d "$tty_link" /f \
    </dev/null >/dev/null 2>&1
  timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v "$gone_com" /t REG_SZ /d "$winedir/no-such-tty" /f \
    </dev/null >/dev/null 2>&1
  timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v "$sim_com" /t REG_SZ /d "$sim_link" /f \
    </dev/null >/dev/null 2>&1
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
}

# One persistent server for the whole run, and wine's own services started
# once with harmless stdio: started by a test instead, they would inherit
# ctest's pipes and keep it waiting.
start_wine() {
  step "wine server and services"
  server_started=1
  wineserver -p </dev/null >"$winedir/wineserver.log" 2>&1
  timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1
}

start_peer() {
  step "device side on a pseudo-terminal as $test_com"
  rm -f "$tty_link"
  python3 "$root/portlink/tests-win/line_peer.py" "$tty_link" </dev/null 2>"$winedir/line_peer.log" &
  peer_pid=$!
  for _ in $(seq 100); do
    [[ -L $tty_link ]] && return 0
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the device side did not start:" >&2
  cat "$winedir/line_peer.log" >&2
  return 1
}

linux_sim() {
  if [[ ! -x $linux_build/sim/ctlr-sim ]]; then
    cmake --preset debug >/dev/null
    cmake --build --preset debug --target ctlr-sim >/dev/null
  fi
}

# The Linux ctlr-sim serving a K40 at 1 and a P9 at 5 on loopback, as a serial
# device server would, raw and with RFC 2217: the Winsock side of the ports.
start_net_sims() {
  step "simulated lines behind a serial device server on loopback"
  linux_sim
  local kind out url
  for kind in tcp rfc2217; do
    out=$winedir/ctlr-sim-$kind.out
    "$linux_build/sim/ctlr-sim" --device k40:1 --device p9:5 --listen 127.0.0.1:0 \
      $([[ $kind == rfc2217 ]] && echo --rfc2217) </dev/null >"$out" 2>"$winedir/ctlr-sim-$kind.log" &
    net_pids+=($!)
    url=""
    for _ in $(seq 100); do
      url=$(head -n 1 "$out" 2>/dev/null || true)
      [[ $url == *://* ]] && break
      sleep 0.1
    done
    [[ $url == *://* ]] || { echo "ctlr-sim --listen did not start:" >&2; cat "$winedir/ctlr-sim-$kind.log" >&2; return 1; }
    if [[ $kind == tcp ]]; then export PORTLINK_TEST_NET_TCP=$url; else export PORTLINK_TEST_NET_RFC2217=$url; fi
  done
}

run_tests() {
  step "tests under wine"
  # One at a time: the tests share the one COM port.
  PORTLINK_TEST_COM=$test_com PORTLINK_TEST_COM_GONE=$gone_com \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 120 </dev/null
}

# ---- End-to-end runs of the Windows ctlr.exe against the Linux ctlr-sim ----
# ctlr-sim serves a mixed line on a paced pseudo-terminal that wine maps as
# COM6: a K40 at address 1, a big-endian K12X at 2, a K12 at 3, an equithermal
# P9 at 4 (its own frames at 9600 baud) and a P9GK at 5. The Windows tool talks
# to it as it would to a real port.
e2e_failures=0

expect_run() { # NAME EXPECTED-STATUS PATTERN -- ARGS...: run ctlr.exe, check its status and output
  local name=$1 want=$2 pattern=$3 out rc
  shift 4
  set +e
  out=$(timeout 60 wine "$build/bin/ctlr.exe" "$@" </dev/null 2>&1)
  rc=$?
  set -e
  if [[ $rc -ne $want ]] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAILED  $name: status $rc (expected $want), output:" >&2
    echo "$out" | sed 's/^/    /' >&2
    e2e_failures=$((e2e_failures + 1))
    return 0
  fi
  echo "passed  $name"
  last_output=$out
}

run_end_to_end() {
  step "end to end: ctlr.exe against ctlr-sim on $sim_com"
  linux_sim
  rm -f "$sim_link"
  "$linux_build/sim/ctlr-sim" --device k40:1 --device k12x:2:be --device k12:3 --device p9j:4 --device p9gk:5 \
    --pace --link "$sim_link" </dev/null >"$winedir/ctlr-sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    [[ -L $sim_link ]] && break
    sleep 0.1
  done
  [[ -L $sim_link ]] || { echo "ctlr-sim did not start:" >&2; cat "$winedir/ctlr-sim.log" >&2; return 1; }

  expect_run "ports lists $sim_com" 0 "^$sim_com" -- ports
  expect_run "identify" 0 "family +k40" -- --port "$sim_com" identify
  expect_run "clock get" 0 "^20[0-9]{2}-[0-9]{2}-[0-9]{2} " -- --port "$sim_com" clock get
  local t=$SECONDS
  expect_run "silent address" 4 "address 9: identify: no device answers" -- --port "$sim_com" --address 9 --trace identify
  local main_frames p9_frames
  main_frames=$(grep -cE '> 02 06 09 00 00 ' <<<"${last_output:-}" || true)
  p9_frames=$(grep -cE '> 25 09 F0 00 ' <<<"${last_output:-}" || true)
  if [[ $main_frames -ne 2 || $p9_frames -ne 2 || $((SECONDS - t)) -gt 10 ]]; then
    echo "FAILED  silent address: $main_frames main and $p9_frames P9 request frames in $((SECONDS - t)) s (expected 2 and 2, about 2 s)" >&2
    e2e_failures=$((e2e_failures + 1))
  else
    echo "passed  silent address: 2 request frames in each format"
  fi
  if wine "$build/bin/ctlr.exe" --help </dev/null 2>/dev/null | grep -q "^  program "; then
    expect_run "program read" 0 '"ProgramOne"|"header"|"steps"' -- --port "$sim_com" program get 1
  fi
  # Every model of the mixed line, each between the others, the P9 in its own
  # format and rate.
  expect_run "scan the mixed line" 0 "5 +p9gk" -- --port "$sim_com" scan 1-5
  local family
  for family in 1:k40 4:p9 2:k12X 5:p9gk 3:k12 4:p9 1:k40; do
    expect_run "identify ${family#*:} at ${family%%:*}" 0 "family +${family#*:}\b" -- --port "$sim_com" \
      --address "${family%%:*}" identify
  done
  expect_run "a K12X call" 0 '"ProducerSettings"' -- --port "$sim_com" --address 2 --json call ProducerSettings_Get
  expect_run "a P9 call" 0 '"lpsValue"' -- --port "$sim_com" --address 4 --json call Equiterm_Settings_Get
  expect_run "a K12 call" 0 '"result": 0' -- --port "$sim_com" --address 3 --json call ProgramsGlobal_Settings_Get
  expect_run "a P9GK call" 0 '"lpsParam"' -- --port "$sim_com" --address 5 --json call ProducerSettings_Get
  # The host example builds each model's driver from its family (libdrivers.dll).
  local member out
  for member in 1:k40:program 2:k12X:program 3:k12:program 4:p9:values 5:p9gk:clock; do
    IFS=: read -r address family what <<<"$member"
    out=$(timeout 60 wine "$build/bin/host_example.exe" "$sim_com" "$address" </dev/null 2>&1) || true
    if grep -q "^family $family," <<<"$out" && grep -qiE "$what" <<<"$out"; then
      echo "passed  host example at $address: $family"
    else
      echo "FAILED  host example at $address: expected family $family and $what, output:" >&2
      echo "$out" | sed 's/^/    /' >&2
      e2e_failures=$((e2e_failures + 1))
    fi
  done
  # The same tool through a serial device server (Winsock).
  expect_run "identify over RFC 2217" 0 "family +k40" -- --port "$PORTLINK_TEST_NET_RFC2217" identify
  expect_run "a P9 over RFC 2217" 0 "family +p9\b" -- --port "$PORTLINK_TEST_NET_RFC2217" --address 5 identify
  expect_run "identify over raw TCP" 0 "family +k40" -- --port "$PORTLINK_TEST_NET_TCP" identify
  ((e2e_failures == 0))
}

install_tools
build_windows
make_prefix
start_wine
start_peer
start_net_sims
run_tests
run_end_to_end
step "Windows step done"
