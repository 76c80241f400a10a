#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
      libbenchmark-dev libcli11-dev nlohmann-json3-dev libfmt-dev libmodbus-dev pkg-config
      ser2net)
pkgs+=(libtomlplusplus-dev libsqlite3-dev libcpp-httplib-dev libsystemd-dev) # service
pkgs+=(nodejs chromium $(command -v npm >/dev/null || echo npm)) # web
pkgs+=(python3-dev pybind11-dev python3-pybind11 python3-pytest) # python
pkgs+=(libmosquitto-dev mosquitto openssl) # mqtt
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
