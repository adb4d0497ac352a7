#!/usr/bin/env bash
# Builds with gcov counters, runs the unit tests and the end-to-end scripts,
# and prints the coverage of src/ as one line (lines and branches, throw
# branches and branches the compiler made unreachable left out), then
# the branches of the code that touches files that are not reached, file by
# file (all of src/ in build-coverage/coverage.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-coverage -DSONOTAG_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-coverage -j2 >/dev/null
find build-coverage -name '*.gcda' -delete
# Valgrind runs add nothing to what is reached; the rest runs as in the normal build.
# One test at a time, so that no two processes write the same counter files at once.
ctest --test-dir build-coverage --no-tests=error -j1 -E '^memcheck\.' >build-coverage/ctest.log 2>&1 || {
  tail -40 build-coverage/ctest.log
  exit 1
}
gcovr_args=(-r . --object-directory build-coverage --filter 'src/' --exclude-throw-branches
            --exclude-unreachable-branches)
if ! gcovr "${gcovr_args[@]}" -s >build-coverage/summary.txt 2>build-coverage/gcovr.err; then
  tail -20 build-coverage/gcovr.err
  exit 1
fi
summary=$(grep -E '^(lines|branches):' build-coverage/summary.txt)
gcovr "${gcovr_args[@]}" --txt build-coverage/coverage.txt >/dev/null 2>&1
lines=$(grep '^lines:' <<<"$summary" | sed 's/^lines: //')
branches=$(grep '^branches:' <<<"$summary" | sed 's/^branches: //')
echo "coverage of src/: lines $lines, branches $branches (throw branches left out)"
# The code that touches files, where every branch is meant to be reached
# (docs/io-errors.md lists the ones that cannot be, and why): the table of
# file calls and every source file that calls it, with its header.
io_files=(--filter 'src/os/file_calls\.')
while IFS= read -r f; do
  io_files+=(--filter "${f%.cpp}\\.")
done < <(grep -rlE 'os::[A-Z][a-zA-Z]*\(' src --include='*.cpp' | sort)
io=$(gcovr -r . --object-directory build-coverage "${io_files[@]}" --exclude-throw-branches \
       --exclude-unreachable-branches -s 2>/dev/null | grep -E '^(lines|branches):' | sed 's/ (.*//' | tr '\n' ' ')
echo "coverage of the code that touches files: $io"
gcovr -r . --object-directory build-coverage "${io_files[@]}" --exclude-throw-branches --exclude-unreachable-branches \
  --branches --txt build-coverage/io-coverage.txt >/dev/null 2>&1
echo "its branches not reached (file, lines; all of src/ in build-coverage/coverage.txt):"
awk 'NR > 6 && $1 ~ /^src\// && $NF != "" && $4 != "100%" { print "  " $0 }' build-coverage/io-coverage.txt
