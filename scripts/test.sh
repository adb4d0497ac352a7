#!/usr/bin/env bash
# Builds and runs every test:
#   1. unit tests and end-to-end REXX scripts, plus the scripts under valgrind;
#   2. the same under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the threads test under ThreadSanitizer;
#   4. each fuzz target for a bounded time (FUZZ_SECONDS, default 50);
#   5. the Debian package: installed, the demo run with a clean environment,
#      and removed; where the user has sonotag installed, an unpacked copy
#      instead, the installed one never touched;
#   6. a coverage build, printed as one line with the list of what is not reached;
#   7. the libraries linked whole (LTO), where two types of one name in one
#      namespace are an error: the linker would give both one destructor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

echo "== normal build"
# Tests on, whatever the demo's build of the same folder left in its cache;
# a layer that finds no tests fails.
cmake -S . -B build -DSONOTAG_TESTS=ON -DSONOTAG_MEMCHECK=ON >/dev/null
cmake --build build -j2
ctest --test-dir build --output-on-failure --no-tests=error -j2

# Built without ooRexx's package entry point, as on a machine without its
# headers: the scripts then reach the SAA entry points under ooRexx too.
echo "== sanitizer build"
cmake -S . -B build-sanitize -DSONOTAG_TESTS=ON -DSONOTAG_SANITIZE=ON -DSONOTAG_OOREXX_PACKAGE=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j2
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j2

echo "== thread sanitizer"
cmake -S . -B build-tsan -DSONOTAG_TSAN=ON >/dev/null
cmake --build build-tsan -j2 --target rexx_test
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/rexx_test --gtest_filter='Threads.*:Handles.*'

echo "== fuzzing"
bash scripts/fuzz.sh

echo "== package"
bash scripts/package-test.sh

echo "== coverage"
bash scripts/coverage.sh

echo "== one definition of each type"
cmake -S . -B build-odr -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-flto=auto -Wodr -Werror=odr" \
      -DCMAKE_SHARED_LINKER_FLAGS="-flto=auto -Wodr -Werror=odr" >/dev/null
cmake --build build-odr -j2 --target sonotag sonotag_oorexx
