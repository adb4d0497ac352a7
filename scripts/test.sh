#!/usr/bin/env bash
# Builds and runs every test: the unit tests and the end-to-end REXX
# scripts, once in a normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for variant in normal sanitize; do
  dir=build
  flags=()
  if [ "$variant" = sanitize ]; then
    dir=build-sanitize
    flags=(-DSONOTAG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  fi
  echo "== $variant build"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j2
  ctest --test-dir "$dir" --output-on-failure -j2
done
echo "== package"
bash scripts/package-test.sh
