#!/usr/bin/env bash
# Builds the .deb and runs the demo from it with a clean environment. On a
# machine where sonotag is not installed, the package is installed, the
# demo run without LD_LIBRARY_PATH (the loader must find the library on its
# own) and the package purged again, leaving the package database as it
# was. Where the user has sonotag installed, that installation is never
# touched: the package is unpacked into a scratch folder instead, the demo
# runs from there, and the library's place in the package is checked to be
# one the loader searches.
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
work=$(mktemp -d)
installed_by_us=0
cleanup() {
  if [ "$installed_by_us" -eq 1 ]; then $sudo dpkg -P sonotag >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
root=""
library_path=""
if dpkg-query -W -f='${Status}' sonotag 2>/dev/null | grep -q "install ok installed"; then
  echo "package: sonotag is installed on this machine; testing an unpacked copy, the installed one left as it is"
  dpkg-deb -x "$deb" "$work/root"
  root="$work/root"
  lib=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | grep -E '/libsonotag\.so$' | sed 's|^\./|/|')
  lib_dir=$(dirname "$lib")
  # The folders the loader searches without LD_LIBRARY_PATH.
  /lib64/ld-linux-x86-64.so.2 --help | grep -q "^[[:space:]]*$lib_dir (system search path)$"
  library_path="LD_LIBRARY_PATH=$root$lib_dir"
else
  installed_by_us=1
  $sudo dpkg -i "$deb" >/dev/null
fi
cp "$root/usr/share/doc/sonotag/examples/demo.rexx" "$work/"
cd "$work"
runner="$(cd "$OLDPWD" && pwd)/tests/e2e/oorexx-run.sh"
passed=0
for interpreter in "regina" "$runner /opt/oorexx/bin/rexx"; do
  out=$(env -i PATH=/usr/bin:/bin HOME="$work" $library_path $interpreter ./demo.rexx)
  echo "$out"
  grep -q "detected as KOI8-R" <<<"$out"
  grep -q "read back: The Examples - Demo Song" <<<"$out"
  passed=$((passed + 1))
done
test -f "$root/usr/share/doc/sonotag/docs/reference.md"  # the README's links hold where it is installed
# The command finds its programs and the library where the package put them.
mkdir -p "$work/empty"
env -i PATH=/usr/bin:/bin HOME="$work" $library_path "$root/usr/bin/sonotag" tags --help | grep -q "^usage: sonotag tags"
env -i PATH=/usr/bin:/bin HOME="$work" $library_path "$root/usr/bin/sonotag" tags "$work/empty" | grep -q "^0 audio files"
test -f "$root/usr/share/man/man1/sonotag.1.gz"
echo "package: $passed passed, 0 failed"
