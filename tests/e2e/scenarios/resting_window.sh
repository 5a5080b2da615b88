#!/usr/bin/env bash
# The panel at rest: with the microphone silent nothing moves on screen, so the window has nothing
# to paint and stops pacing its frames. A change made elsewhere then still shows, and going back
# gives the very same pixels; one made while the window is minimised (its meters closed) shows
# once the window is back, and the whole window is then pixel for pixel what it was.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
KESTROLA_SIM_SIGNAL=-200 e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
e2e_wait_sim meter_open 'v is True'
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
whole="$wx $wy $ww $wh"
readout=$(e2e_on_screen "$inLeftLabel")
start=$(e2e_sim_field in_volume | python3 -c 'import json,sys; v=json.load(sys.stdin); print(v[0], v[1])')

# Nothing moves: the meters rest at silence and nothing else is painted.
e2e_wait_region_still $whole || fail "the window never came to rest"
restingWindow=$(e2e_region_sum $whole)
restingReadout=$(e2e_region_sum $readout)

# A change made elsewhere while the window rests.
e2e_sim set in-volume 3 3 >/dev/null
wait_for 5 e2e_region_is_not $readout "$restingReadout" || fail "the readout did not follow a change made while the window rested"
e2e_wait_region_still $whole || fail "the window did not come to rest after the change"
changedReadout=$(e2e_region_sum $readout)

# Back to where it was: the same pixels as before, the whole window.
e2e_sim set in-volume $start >/dev/null
wait_for 5 e2e_region_is $readout "$restingReadout" || fail "the readout did not come back to its first picture"
wait_for 5 e2e_region_is $whole "$restingWindow" || fail "the window is not what it was before the change"

# Minimised, the meters close; a change made meanwhile shows once the window is back.
xdotool windowminimize --sync "$wid"
e2e_wait_sim meter_open 'v is False'
e2e_sim set in-volume 3 3 >/dev/null
e2e_wait_sim in_volume 'v == [3.0, 3.0]'
xdotool windowactivate --sync "$wid"
e2e_wait_sim meter_open 'v is True'
wait_for 5 e2e_region_is $readout "$changedReadout" || fail "the change made while minimised did not show once the window was back"

e2e_sim set in-volume $start >/dev/null
wait_for 5 e2e_region_is $whole "$restingWindow" || fail "the window back from minimised is not what it was"
