#!/usr/bin/env bash
# A second start while one runs hands its command line over and exits: no second window,
# the first one stays where it is.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
read -r x1 y1 w1 h1 < <(e2e_geometry "$wid")

# Words that are no option are handed over as they are (one that starts with "-" is refused
# before, see information_arguments).
e2e_run_again some "argument with blanks" || fail "second start exited with $?"
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "more than one window"
kill -0 "$E2E_APP_PID" || fail "first instance is gone"
read -r x2 y2 w2 h2 < <(e2e_geometry "$wid")
[ "$x2 $y2 $w2 $h2" = "$x1 $y1 $w1 $h1" ] || fail "the running window moved"

# An argument that is not UTF-8 is handed over all the same: still one window.
e2e_run_again $'\xff\xfe' || fail "second start with a non-UTF-8 argument exited with $?"
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "more than one window after a non-UTF-8 argument"

# A running panel that does not answer (stopped here) still holds the instance: a second start
# says so and exits with an error instead of opening a second window.
kill -STOP "$E2E_APP_PID"
status=0
e2e_run_again || status=$?
kill -CONT "$E2E_APP_PID"
[ "$status" -ne 0 ] || fail "a second start beside a panel that does not answer succeeded"
[ "$status" -ne 124 ] || fail "a second start beside a panel that does not answer did not end"
grep -q "does not answer" "$E2E_HOME/stderr.second" || fail "the second start did not say why it stopped"
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "more than one window beside a panel that does not answer"

# A stale socket left by a crashed instance does not stop the next start.
kill -9 "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 5
[ -S "$E2E_HOME/run/kestrola-instance.socket" ] || fail "expected the crashed instance's socket to remain"
e2e_start_app
e2e_wait_window "Kestrola v" 20 >/dev/null
