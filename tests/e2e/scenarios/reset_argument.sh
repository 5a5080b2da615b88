#!/usr/bin/env bash
# "/DEFAULTS" at start empties the stored place within 3 s, opens the window at 370 x 397
# centred, and resets the microphone. "/default" at a second start resets the running
# instance's microphone without moving its window; with a further argument it is a normal start.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home

# A stored place away from the centre.
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
xdotool windowmove --sync "$wid" 60 80
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
[ -n "$(e2e_stored_position)" ] || fail "no place stored"

stored_is_empty() { [ -f "$E2E_SETTINGS" ] && [ -z "$(e2e_stored_position)" ] && grep -q 'name="WindowPosition"' "$E2E_SETTINGS"; }

e2e_start_app /DEFAULTS
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
wait_for 4 stored_is_empty || fail "the stored place was not emptied within 3 s: '$(e2e_stored_position)'"
e2e_wait_centred "$wid" 370 421
# The simulated microphone starts at 12 dB input gain; the reset brings every fader to 0 dB.
e2e_wait_sim in_volume 'v == [0.0, 0.0]'
e2e_wait_sim out_volume 'v == [0.0, 0.0, 0.0]'
e2e_wait_sim rate_out 'v == 48000'

# Changes made elsewhere, then "/default" from a second start.
e2e_sim set in-volume 20 25 >/dev/null
e2e_sim set in-mute 1 >/dev/null
e2e_sim set out-mute 1 >/dev/null
xdotool windowmove --sync "$wid" 200 120
wait_for 5 sh -c "xwininfo -id $wid | grep -q 'Absolute upper-left X:  20[0-9]'"
read -r x1 y1 w1 h1 < <(e2e_geometry "$wid")

e2e_run_again "/default extra" || fail "second start failed"
sleep 0.5   # a reset would have reached the device by now; this start must not reset
e2e_sim_check in_volume 'v == [20.0, 25.0]' || fail "a command line with a further argument reset the device"

e2e_run_again /default || fail "second start failed"
e2e_wait_sim in_volume 'v == [0.0, 0.0]'
e2e_wait_sim in_mute 'v == 0'
e2e_wait_sim out_mute 'v == 0'
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "a second window opened"
read -r x2 y2 w2 h2 < <(e2e_geometry "$wid")
[ "$x2 $y2 $w2 $h2" = "$x1 $y1 $w1 $h1" ] || fail "the running window moved to $x2 $y2 $w2 $h2"
