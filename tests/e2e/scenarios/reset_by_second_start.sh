#!/usr/bin/env bash
# "/default" at a second start forgets the window's place for good: closing the window afterwards
# does not store its place again, so the next start opens at 370 x 397, centred. A move made
# after that reset is the user's newer choice, and the place it leads to is kept.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home

# True when the window's top-left corner is at most a frame's width past (x, y); for wait_for.
window_near() { local wx wy _; read -r wx wy _ < <(e2e_geometry "$1"); [ $((wx - $2)) -ge 0 ] && [ $((wx - $2)) -le 20 ] && [ $((wy - $3)) -ge 0 ] && [ $((wy - $3)) -le 40 ]; }

move_window()
{
    xdotool windowmove --sync "$1" "$2" "$3"
    wait_for 5 window_near "$1" "$2" "$3" || fail "window did not move to $2 $3: $(e2e_geometry "$1")"
}

# The simulated microphone's input gain, set away from the factory's 0 dB, shows when a reset
# has reached the running panel (the panel empties the stored place in the same step).
reset_by_second_start()
{
    e2e_sim set in-volume 20 25 >/dev/null
    e2e_wait_sim in_volume 'v == [20.0, 25.0]'
    e2e_run_again /default || fail "second start failed"
    e2e_wait_sim in_volume 'v == [0.0, 0.0]'
}

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
move_window "$wid" 100 150

reset_by_second_start
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
[ -z "$(e2e_stored_position)" ] || fail "closing after the reset stored a place: '$(e2e_stored_position)'"

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_centred "$wid" 370 421

# A move after the reset wins over it.
e2e_wait_panel_ready
reset_by_second_start
move_window "$wid" 200 120
read -r x1 y1 w1 h1 < <(e2e_geometry "$wid")
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
[ -n "$(e2e_stored_position)" ] || fail "the place moved to after the reset was not stored"

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_geometry "$wid" "$x1 $y1 $w1 $h1"
