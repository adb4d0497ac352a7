#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the demo from REXX.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DSONOTAG_TESTS=OFF >/dev/null
cmake --build build -j2 >/dev/null
cd examples
LD_LIBRARY_PATH="$PWD/../build" regina ./demo.rexx
