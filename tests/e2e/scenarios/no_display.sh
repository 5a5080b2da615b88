#!/usr/bin/env bash
# A start with no display to open its window on (from ssh, sudo, or before the desktop is up)
# says so on standard error and exits 1, without touching the microphone; the command line's
# requests, which need no window, still work there.
source "$KESTROLA_E2E_LIB"
e2e_fresh_home

# A display number nobody serves on this machine.
number=90
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done

status=0
DISPLAY=":$number" e2e_run_again || status=$?
[ "$status" -eq 1 ] || fail "a start without a display exited with $status, not 1"
grep -q "^kestrola: cannot open the display \":$number\"; the panel needs one" "$E2E_HOME/stderr.second" \
    || fail "a start without a display said: $(cat "$E2E_HOME/stderr.second")"
! grep -q "Found device" "$E2E_HOME/stdout.second" || fail "a start without a display opened the microphone"

DISPLAY=":$number" e2e_run_again --status || fail "--status without a display exited with $?"
grep -q "^Input gain:" "$E2E_HOME/stdout.second" || fail "--status without a display printed: $(cat "$E2E_HOME/stdout.second")"
