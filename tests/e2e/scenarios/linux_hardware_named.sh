#!/usr/bin/env bash
# The real binary on its Linux backend, against the emulated Kestrola as the usb-audio driver names
# it when its terminals carry strings: "Microphone ..." for the input and the monitoring unit,
# "Headphones Playback ..." for the output level, which sits after the monitor mixer. The panel
# comes alive with the device's levels, the knob turns play-through on and its level reaches the
# driver's control for unit 13 (without access to the USB device's node: the driver holds the
# device), and the output fader and mute reach the headphone controls.
source "$KESTROLA_E2E_LIB"

e2e_start_display
e2e_fresh_home

# No logind: a system bus that is not there.
e2e_start_linux_panel --naming named --set "Microphone Playback Switch=on" --set "Microphone Capture Volume=100,100"

mixer() { e2e_mixer 0 "$@"; }
mixer_is() { [ "$(mixer "$1" "$2")" "$3" "$4" ]; }

wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
wait_for 20 mixer_is "Microphone Playback Switch" 0 -eq 0 || fail "the panel did not come alive (play-through still $(mixer "Microphone Playback Switch" 0))"
# The USB side finds the device on its own path, which may end after the sound side's.
wait_for 10 grep -q "^Found device (vendor = " "$E2E_HOME/stdout" || fail "the USB device was not found: $(cat "$E2E_HOME/stdout")"

read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
[ "$ww" -eq "$defaultWidth" ] || fail "expected the default size, got ${ww}x${wh}"
inLeftLabel=$(e2e_on_screen "$inLeftLabel")
monitorLabel=$(e2e_on_screen "$monitorLabel")

# The right levels: the input readout shows 25 dB (step 100), not the 0 dB of a missing control.
e2e_screenshot "$E2E_ARTIFACTS/linux_hardware_named-alive.png"
readout=$(e2e_region_sum $inLeftLabel)
amixer -q -D hw:0 cset name='Microphone Capture Volume' 0,0 || fail "amixer failed"
wait_for 10 e2e_region_is_not $inLeftLabel "$readout" || fail "the input readout did not follow the microphone's control"

# The knob: play-through on, and its level on the driver's unit-13 control.
read -r knobX knobY < <(e2e_centre_of "$knob")
offReadout=$(e2e_region_sum $monitorLabel)
e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 60))
wait_for 10 mixer_is "Microphone Playback Switch" 0 -eq 1 || fail "the knob did not turn play-through on"
wait_for 10 mixer_is "Microphone Playback Volume" 0 -gt 0 || fail "the monitoring level did not reach the driver's control: $(cat "$E2E_HOME/stdout")"
wait_for 10 mixer_is "Microphone Playback Volume" 1 -gt 0 || fail "the right channel's monitoring level did not reach the driver's control"
grep -q "^WriteToDevice  add 0x201" "$E2E_HOME/stdout" || fail "no WriteToDevice line: $(cat "$E2E_HOME/stdout")"
grep -q "^Unable to open device" "$E2E_HOME/stdout" && fail "the device was opened although the driver holds it: $(cat "$E2E_HOME/stdout")"
e2e_region_is_not $monitorLabel "$offReadout" || fail "the monitoring readout still shows OFF"

# The output fader: dragged down 50 pixels from 0 dB, about 10 dB quieter on the headphones.
outThumbX=$((wx + outLeftFaderX)); outThumbY=$((wy + outLeftFaderTopY))
e2e_drag "$outThumbX" "$outThumbY" "$outThumbX" $((outThumbY + 50))
wait_for 10 mixer_is "Headphones Playback Volume" 0 -le 136 || fail "the output fader did not reach the headphones ($(mixer "Headphones Playback Volume" 0))"

# The output mute: the headphones' switch goes off.
e2e_click $(e2e_centre_of "$muteOut")
wait_for 10 mixer_is "Headphones Playback Switch" 0 -eq 0 || fail "the output mute did not reach the headphones"
e2e_screenshot "$E2E_ARTIFACTS/linux_hardware_named-used.png"
