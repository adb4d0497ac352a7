#!/usr/bin/env bash
# The demo prints the same under Regina and under ooRexx.
# demo_same.sh REGINA OOREXX_RUN LIBDIR WORKDIR [PRELOAD]
set -eu
regina=$1 oorexx=$2 libdir=$3 work=$4 preload=${5:-}
read -r -a oo <<<"$oorexx"
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
rm -rf "$work" && mkdir -p "$work/r" "$work/o"
cp "$examples/demo.rexx" "$work/r/" && cp "$examples/demo.rexx" "$work/o/"
export LD_LIBRARY_PATH="$libdir"
if [ -n "$preload" ]; then
  # A sanitizer build: its runtime must come before the uninstrumented interpreter.
  export LD_PRELOAD="$preload" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
fi
(cd "$work/r" && "$regina" ./demo.rexx > ../regina.out 2>&1)
(cd "$work/o" && "${oo[@]}" ./demo.rexx > ../oorexx.out 2>&1)
# The clock may pass a minute between the two runs.
sed -i '/^  Made /d' "$work/regina.out" "$work/oorexx.out"
diff "$work/regina.out" "$work/oorexx.out"
echo "demo output identical under both interpreters ($(wc -l < "$work/regina.out") lines)"
