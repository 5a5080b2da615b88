#!/usr/bin/env bash
# The pointer resting in the strip between a group's two faders links them, shown by the
# linked thumbs; leaving the window unlinks them again. The groups look at the pointer only
# while it is over the window, so its coming in must start them looking.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
xdotool mousemove 1 1
# Silence: the meters between the thumbs stay dark, and the group's picture changes only with the link.
export KESTROLA_SIM_SIGNAL=-200
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
groupArea=$(e2e_on_screen "$inputGroup")
e2e_wait_region_still $groupArea
apart=$(e2e_region_sum $groupArea)

# Into the window away from the faders, then into the strip between the two input faders.
xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh - 20))
middleX=$((wx + (inLeftFaderX + inRightFaderX) / 2))
middleY=$((wy + (inLeftFaderTopY + inLeftFaderBottomY) / 2))
xdotool mousemove --sync "$middleX" "$middleY"
wait_for 5 e2e_region_is_not $groupArea "$apart" || fail "the pointer in the strip did not link the input faders"
e2e_screenshot "$E2E_ARTIFACTS/fader_link_hover-linked.png"

# Out of the window: the faders are apart again.
xdotool mousemove --sync 1 1
wait_for 5 e2e_region_is $groupArea "$apart" || fail "the input faders stayed linked after the pointer left the window"
