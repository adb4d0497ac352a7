#!/usr/bin/env bash
# oorexx-run.sh REXX SCRIPT [ARGS...]: runs SCRIPT under ooRexx's REXX as
# `regina SCRIPT ARGS` would. ooRexx keeps function registrations in a
# per-user daemon (rxapi) that outlives the program and matches module names
# ignoring case, so each run gets a daemon of its own through a fresh
# XDG_RUNTIME_DIR; the daemon this run started is stopped afterwards by its
# process id, never by name. The exit status is the script's.
set -u
rexx=$1; shift
rt=$(mktemp -d)
XDG_RUNTIME_DIR=$rt "$rexx" "$@"
rc=$?
for env in /proc/[0-9]*/environ; do
  pid=${env#/proc/}; pid=${pid%/environ}
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = rxapi ] || continue
  { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$rt" && kill "$pid" 2>/dev/null
done
rm -rf "$rt"
exit $rc
