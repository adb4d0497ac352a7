#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the demo from REXX.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A first build leaves the tests out (quicker); a folder the tests were
# built in keeps them.
tests=-DSONOTAG_TESTS=OFF
[[ -f build/CMakeCache.txt ]] && tests=
cmake -S . -B build $tests >/dev/null
cmake --build build -j2 >/dev/null
cd examples
LD_LIBRARY_PATH="$PWD/../build" regina ./demo.rexx
