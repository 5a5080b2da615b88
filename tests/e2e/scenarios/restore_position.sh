#!/usr/bin/env bash
# The stored place comes back: move the window, close it, start again and find it where it was.
# Closing without having moved it writes nothing new.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
xdotool windowmove --sync "$wid" 100 150
wait_for 5 sh -c "xwininfo -id $wid | grep -q 'Absolute upper-left X:  10[0-9]'" || fail "window did not move"
read -r x1 y1 w1 h1 < <(e2e_geometry "$wid")
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
first="$(e2e_stored_position)"
[ -n "$first" ] || fail "nothing stored"

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_geometry "$wid" "$x1 $y1 $w1 $h1"

before=$(stat -c %Y.%s "$E2E_SETTINGS")
sleep 1.1   # so that a rewrite would show in the file's modification time
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
[ "$(stat -c %Y.%s "$E2E_SETTINGS")" = "$before" ] || fail "closing an unmoved window rewrote the settings"
