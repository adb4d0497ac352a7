#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 50) from its seed corpus. Fails on any finding; the
# crashing input is left in build-fuzz/findings for a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-50}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSONOTAG_FUZZ=ON -DSONOTAG_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2 >/dev/null
mkdir -p build-fuzz/findings
failed=0 passed=0
for target in frame mpeg control macro info write flac ogg mp4 differential; do
  corpus=$(mktemp -d)
  cp fuzz/corpus/$target/* "$corpus/"
  log=build-fuzz/findings/$target.log
  # The file targets take files of real tag sizes (a picture, a second tag,
  # the edge of the first 16 KiB read); the others short texts.
  max_len=4096
  case $target in info | write | flac | ogg | mp4) max_len=131072 ;; esac
  if build-fuzz/fuzz/${target}_fuzz "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=$max_len -artifact_prefix=build-fuzz/findings/$target- >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz $target: $(grep -o 'Done [0-9]* runs' "$log" | tail -1) in ${seconds}s, no finding"
  else
    failed=$((failed + 1))
    echo "fuzz $target: FINDING"; tail -30 "$log"
  fi
  rm -rf "$corpus"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
