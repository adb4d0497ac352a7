#!/usr/bin/env bash
# Whole-process comparisons against the tools users would pick instead;
# writes docs/performance.md. bench/compare.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
for p in libtag1-dev python3-mutagen libinih-dev m4 libenca-dev enca uchardet fortunes-de fortunes-es lame ffmpeg sox; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="${missing:-} $p"
done
if [ -n "${missing:-}" ]; then apt-get update -qq && apt-get install -y -qq $missing >/dev/null; fi
cmake -S . -B "$build" -DSONOTAG_BENCHMARKS=ON -DSONOTAG_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null
/usr/bin/python3 bench/compare/run.py "$build" --rounds "${2:-7}"
