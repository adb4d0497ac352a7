#!/usr/bin/env bash
# Runs one end-to-end REXX script under an interpreter against the freshly
# built library, in a scratch folder of its own. The shared check routines
# are appended to the script. INTERPRETER is the command that runs a script
# (words split on blanks, e.g. "/usr/bin/regina" or "oorexx-run.sh rexx");
# scripts that run other scripts find it in SNT_REXX.
# run.sh INTERPRETER LIBDIR WORKDIR SCRIPT [PRELOAD [WRAPPER...]]
set -u
interp=$1 libdir=$2 work=$3 script=$4 preload=${5:-}
shift 5 2>/dev/null || shift $#
wrapper=("$@")
read -r -a rexx <<<"$interp"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 1
cat "$script" "$here/lib.rexx" > "$work/test.rexx"
# Under ooRexx the scripts call the functions as routines of sonotag.cls
# (found through REXX_PATH, beside the library), as its users are told to;
# frame_test keeps to RxFuncAdd and sntLoadFuncs alone, which must go on
# working there too.
case "$interp" in
  *oorexx*)
    export REXX_PATH="$libdir"
    [ "$(basename "$script")" = frame_test.rexx ] || printf "\n::requires 'sonotag.cls'\n" >> "$work/test.rexx" ;;
esac
export SNT_SOURCE_DIR="$(cd "$here/../.." && pwd)"
export SNT_REXX="$interp"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
if [ -n "$preload" ]; then
  # The interpreter is not instrumented: the sanitizer runtime must come first.
  export LD_PRELOAD="$preload"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
fi
"${wrapper[@]}" "${rexx[@]}" "$work/test.rexx"
