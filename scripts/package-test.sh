#!/usr/bin/env bash
# Builds the .deb, installs it into this machine, runs the demo with a clean
# environment (no LD_LIBRARY_PATH: the loader must find the library on its
# own), then removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-pkg -DSONOTAG_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-pkg -j2 >/dev/null
(cd build-pkg && cpack >/dev/null)
deb=$(ls build-pkg/sonotag_*.deb)
# Debian's own checks: any error fails the package; warnings that do not
# apply to a function package are overridden with their reasons.
lintian --fail-on error,warning "$deb"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
cleanup() { $sudo dpkg -P sonotag >/dev/null 2>&1 || true; rm -rf "$work"; }
work=$(mktemp -d)
trap cleanup EXIT
$sudo dpkg -i "$deb" >/dev/null
cp /usr/share/doc/sonotag/examples/demo.rexx "$work/"
cd "$work"
runner="$(cd "$OLDPWD" && pwd)/tests/e2e/oorexx-run.sh"
passed=0
for interpreter in "regina" "$runner /opt/oorexx/bin/rexx"; do
  out=$(env -i PATH=/usr/bin:/bin HOME="$work" $interpreter ./demo.rexx)
  echo "$out"
  grep -q "detected as KOI8-R" <<<"$out"
  grep -q "read back: The Examples - Demo Song" <<<"$out"
  passed=$((passed + 1))
done
test -f /usr/share/doc/sonotag/docs/reference.md  # the README's links hold where it is installed
echo "package: $passed passed, 0 failed"
