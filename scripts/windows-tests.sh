#!/usr/bin/env bash
# The Windows build, tested under wine: cross-builds the libraries and the
# Windows tests with mingw-w64 into build/win64, makes a wine prefix there,
# maps a Linux pseudo-terminal as the COM port COM5 (a device on the far end is
# played by portlink/tests-win/line_peer.py), and runs the tests with ctest.
#
# Usage: scripts/windows-tests.sh
#   SC_WIN_BUILD_TYPE   CMake build type (Debug by default)
#   SC_WIN_FRESH=1      make a new wine prefix even if one is there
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
gone_com=COM7        # listed by the system, but its device is not there
tty_link=$winedir/tty$test_com

peer_pid=""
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
  if [[ -n $peer_pid ]]; then
    kill "$peer_pid" 2>/dev/null || true
    wait "$peer_pid" 2>/dev/null || true
  fi
  rm -f "$tty_link"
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
  # The tool is not built yet: it links the simulator, a Linux program here.
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchains/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE="$build_type" -DSC_BUILD_TOOLS=OFF >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; return 1; }
  step "build"
  cmake --build "$build"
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

run_tests() {
  step "tests under wine"
  # One at a time: the tests share the one COM port.
  PORTLINK_TEST_COM=$test_com PORTLINK_TEST_COM_GONE=$gone_com \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 120 </dev/null
}

# ---- End-to-end runs of the Windows ctlr.exe against the Linux ctlr-sim ----
# To come once the tool and the simulator build for this step: start ctlr-sim
# on the Linux side of a pseudo-terminal mapped as a wine COM port (as
# start_peer does for line_peer.py, with its own Ports entry in make_prefix),
# then run under wine, each bounded by `timeout`:
#   ctlr.exe ports            (lists the COM port)
#   ctlr.exe identify, clock get
#   a silent address          (two request frames, about 900 ms)
#   a whole program read      (once the K40 driver is there)
# Stop the simulator only after the wine server (see cleanup).
run_end_to_end() {
  : # nothing yet
}

install_tools
build_windows
make_prefix
start_wine
start_peer
run_tests
run_end_to_end
step "Windows step done"
