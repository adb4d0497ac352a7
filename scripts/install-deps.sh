#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need,
# only those that are missing.
set -euo pipefail
packages=(cmake make g++ pkg-config regina-rexx libregina3-dev libgtest-dev libbenchmark-dev
          valgrind clang libclang-rt-14-dev dpkg-dev lintian zlib1g-dev
          # test oracles and fixture makers: real encoders, taggers and readers
          python3 python3-mutagen lame ffmpeg sox id3v2 eyed3 gcovr flac vorbis-tools opus-tools)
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

# ooRexx 5, the second interpreter the end-to-end suite runs under, is not a
# Debian package: the build beside the project (shared/tools/oorexx) is
# unpacked into /opt/oorexx when missing.
if [ ! -x /opt/oorexx/bin/rexx ]; then
  oorexx_install="$(cd "$(dirname "$0")/.." && pwd)/../shared/tools/oorexx/install.sh"
  if [ ! -f "$oorexx_install" ]; then
    echo "ooRexx is missing and $oorexx_install is not there" >&2
    exit 1
  fi
  bash "$oorexx_install"
fi
