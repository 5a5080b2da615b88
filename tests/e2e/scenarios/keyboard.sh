#!/usr/bin/env bash
# The panel used from the keyboard alone: the first Tab in a fresh window reaches the left input
# fader and shows the focus mark; the arrow, page, Home and End keys move the faders and the knob,
# Space and Return toggle the mute buttons, and the device follows each of them; Tab goes round.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout

# The pointer rests outside the window, so that it links no fader group.
xdotool mousemove --sync 1 1
xdotool windowactivate --sync "$wid"

e2e_sim set in-volume 10 10 >/dev/null
e2e_sim set out-volume -20 -20 >/dev/null
inLeftLabel=$(e2e_on_screen "$inLeftLabel")
# Silence, so that the level meters along the tracks come to rest and only the focus mark
# can change the fader's picture.
e2e_sim set signal in -200 -200 >/dev/null
e2e_sim set signal out -200 -200 >/dev/null
sleep 0.5
# The left input fader's column, as high as its group, with room for the focus mark.
read -r faderX _ faderWidth _ <<<"$inLeftFader"
read -r _ groupY _ groupHeight <<<"$inputGroup"
inLeftFader="$((wx + faderX)) $((wy + groupY)) $((faderWidth + 1)) $groupHeight"
e2e_wait_region_still $inLeftFader || fail "the left input fader's picture never came to rest"
unfocused=$(e2e_region_sum $inLeftFader)

e2e_key Tab
wait_for 5 e2e_region_is_not $inLeftFader "$unfocused" || fail "the first Tab showed no focus mark on the left input fader"
e2e_screenshot "$E2E_ARTIFACTS/keyboard-focus.png"

e2e_key Up
e2e_wait_sim in_volume 'v == [10.25, 10.0]'
e2e_key Prior
e2e_wait_sim in_volume 'v == [13.25, 10.0]'
e2e_key End
e2e_wait_sim in_volume 'v == [34.0, 10.0]'
e2e_key Home
e2e_wait_sim in_volume 'v == [0.0, 10.0]'

e2e_key Tab Down
e2e_wait_sim in_volume 'v == [0.0, 9.75]'

e2e_key Tab Up
e2e_wait_sim playthru 'v == 1'
e2e_wait_sim monitor 'v[0] > 0 and v[0] == v[1]'
e2e_key Home
e2e_wait_sim playthru 'v == 0'

e2e_key Tab Next
e2e_wait_sim out_volume 'v[-2:] == [-23.0, -20.0]'
e2e_key Tab Down
e2e_wait_sim out_volume 'v[-2:] == [-23.0, -20.25]'

e2e_key Tab space
e2e_wait_sim in_mute 'v == 1'
e2e_key Tab Return
e2e_wait_sim out_mute 'v == 1'

# Round again: past the last control the focus comes back to the first, and Shift+Tab goes back.
e2e_key Tab Up
e2e_wait_sim in_volume 'v == [0.25, 9.75]'
e2e_key shift+Tab space
e2e_wait_sim out_mute 'v == 0'
e2e_screenshot "$E2E_ARTIFACTS/keyboard-end.png"
