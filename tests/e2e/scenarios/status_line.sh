#!/usr/bin/env bash
# The blank panel says what it waits for. Started with the simulated microphone unplugged, it
# writes its status in the faceplate's lettering over the middle of its controls; plugging the
# microphone in takes the line away, and unplugging it writes the very same line again.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
KESTROLA_SIM_ATTACHED=0 KESTROLA_SIM_SIGNAL=-200 e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
[ "$ww" -eq "$defaultWidth" ] || fail "expected the default size, got ${ww}x${wh}"

line=$(e2e_status_line_band)

lettering_pixels() { e2e_lettering_pixels $line; }
has_line() { e2e_has_status_line $line; }

wait_for 10 has_line || fail "the unplugged panel writes no status line ($(lettering_pixels) pixels of lettering)"
e2e_wait_region_still $line || fail "the status line never came to rest"
unplugged=$(e2e_region_sum $line)
e2e_screenshot "$E2E_ARTIFACTS/status_line-unplugged.png"

e2e_sim plug >/dev/null
e2e_wait_panel_ready
wait_for 5 e2e_region_is_not $line "$unplugged" || fail "the status line stayed after plugging in"
e2e_screenshot "$E2E_ARTIFACTS/status_line-plugged.png"

e2e_sim unplug >/dev/null
wait_for 5 e2e_region_is $line "$unplugged" || fail "the status line did not come back after unplugging"
