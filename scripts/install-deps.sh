#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need,
# only those that are missing.
set -euo pipefail
packages=(cmake make g++ pkg-config regina-rexx libregina3-dev libgtest-dev libbenchmark-dev
          valgrind clang libclang-rt-14-dev dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
