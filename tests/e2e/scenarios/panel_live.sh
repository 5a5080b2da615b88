#!/usr/bin/env bash
# The living panel with the simulated microphone, used with the pointer: a dragged input fader,
# a turned knob and a clicked mute button change the device; a change made elsewhere shows in the
# panel; unplugging hides the controls and plugging brings them back.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
[ "$ww" -eq "$defaultWidth" ] || fail "expected the default size, got ${ww}x${wh}"

read -r knobX knobY < <(e2e_centre_of "$knob")
read -r muteInX muteInY < <(e2e_centre_of "$muteIn")
monitorLabel=$(e2e_on_screen "$monitorLabel")
inLeftLabel=$(e2e_on_screen "$inLeftLabel")
start=$(e2e_sim_field in_volume | python3 -c 'import json,sys; print(json.load(sys.stdin)[0])')
thumbX=$((wx + inLeftFaderX))
thumbY=$(e2e_thumb_y inLeftFader "$start")

# Drag the left input fader up by 50 pixels: about 8.6 dB louder.
readoutBefore=$(e2e_region_sum $inLeftLabel)
e2e_drag "$thumbX" "$thumbY" "$thumbX" $((thumbY - 50))
e2e_wait_sim in_volume "v[0] >= $start + 6"
wait_for 5 e2e_region_is_not $inLeftLabel "$readoutBefore" || fail "the input readout did not change"

# Turn the knob up: play-through goes on and the level goes out over USB.
offReadout=$(e2e_region_sum $monitorLabel)
e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 60))
e2e_wait_sim playthru 'v == 1'
e2e_wait_sim usb 'any(r["data"] != [0, 0] and r["value"] == 0x201 and r["index"] == 0x0d00 and r["request_type"] == 0x21 and r["request"] == 1 for r in v)'
e2e_wait_sim monitor 'v[0] > 0 and v[0] == v[1]'

# Mute the input with a click.
e2e_click "$muteInX" "$muteInY"
e2e_wait_sim in_mute 'v == 1'

# A change made elsewhere shows in the panel.
before=$(e2e_region_sum $inLeftLabel)
e2e_sim set in-volume 3 3 >/dev/null
wait_for 5 e2e_region_is_not $inLeftLabel "$before" || fail "the readout did not follow the change made elsewhere"

# Unplug: the controls go and the readouts empty. Plug: they come back, monitoring off.
e2e_sim set playthru 0 >/dev/null
wait_for 5 e2e_region_is $monitorLabel "$offReadout" || fail "\"OFF\" did not come back with play-through off"
e2e_sim unplug >/dev/null
wait_for 5 e2e_region_is_not $monitorLabel "$offReadout" || fail "the monitoring readout stayed after unplugging"
blank=$(e2e_region_sum $monitorLabel)
e2e_screenshot "$E2E_ARTIFACTS/panel_live-unplugged.png"

e2e_sim plug >/dev/null
e2e_wait_sim playthru 'v == 0'
wait_for 10 e2e_region_is $monitorLabel "$offReadout" || fail "\"OFF\" did not come back after plugging in (blank: $blank)"
e2e_screenshot "$E2E_ARTIFACTS/panel_live-plugged.png"
