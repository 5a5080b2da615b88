#!/usr/bin/env bash
# The real binary on its Linux backend with two emulated microphones of the same kind, each with
# its serial, its card and its mixer: the title names the one shown, the ready path, the knob's
# play-through and its level on the driver's unit-13 control reach the shown card only, and a
# change made on the other card changes nothing on the shown one.
source "$KESTROLA_E2E_LIB"

e2e_start_display
e2e_fresh_home

# No logind: a system bus that is not there. Both microphones start with play-through on.
e2e_start_linux_panel --serial KT2404000001 --serial KT2404000002 --set "Mic Playback Switch=on"

# One channel's value of a control of card 0 or 1 as the plugin stores it.
mixer() { e2e_mixer "$@"; }
mixer_is() { [ "$(mixer "$1" "$2" "$3")" "$4" "$5" ]; }

wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
wait_for 20 mixer_is 0 "Mic Playback Switch" 0 -eq 0 || fail "the panel did not come alive on the first microphone"
wait_for 10 grep -q "^Found device (vendor = " "$E2E_HOME/stdout" || fail "the USB device was not found: $(cat "$E2E_HOME/stdout")"

# The title names the shown one, as the window's UTF-8 name.
window_title() { LC_ALL=C.UTF-8 xprop -id "$wid" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'; }
names_first() { [ "$(window_title)" = "Kestrola v2.0.0.0 — Kestrola 0001" ]; }
wait_for 10 names_first || fail "the title did not name the shown microphone: \"$(window_title)\""
mixer_is 1 "Mic Playback Switch" 0 -eq 1 || fail "the ready path switched the other microphone's play-through off"

read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
inLeftLabel=$(e2e_on_screen "$inLeftLabel")

# The knob: play-through and its level on the shown card's unit-13 control, none on the other's.
read -r knobX knobY < <(e2e_centre_of "$knob")
e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 60))
wait_for 10 mixer_is 0 "Mic Playback Switch" 0 -eq 1 || fail "the knob did not turn play-through on"
wait_for 10 mixer_is 0 "Mic Playback Volume" 0 -gt 0 || fail "the monitoring level did not reach the shown card: $(cat "$E2E_HOME/stdout")"
mixer_is 1 "Mic Playback Volume" 0 -eq 0 || fail "the knob's level reached the other card"
e2e_screenshot "$E2E_ARTIFACTS/linux_two_microphones-named.png"

# A change on the other card, then one on the shown card: once the second shows in the panel, the
# first was heard before it and wrote nothing anywhere.
level=$(mixer 0 "Mic Playback Volume" 0)
amixer -q -D hw:1 cset name='Mic Capture Volume' 120,120 || fail "amixer on the other card failed"
amixer -q -D hw:1 cset name='Mic Playback Switch' off || fail "amixer on the other card failed"
readout=$(e2e_region_sum $inLeftLabel)
amixer -q -D hw:0 cset name='Mic Capture Volume' 12,12 || fail "amixer failed"
wait_for 10 e2e_region_is_not $inLeftLabel "$readout" || fail "the change on the shown card did not show in the panel"
mixer_is 1 "Mic Playback Switch" 0 -eq 0 || fail "the other card's play-through was written"
mixer_is 1 "Mic Playback Volume" 0 -eq 0 || fail "the other card's monitoring level was written"
mixer_is 0 "Mic Playback Volume" 0 -eq "$level" || fail "the shown card's monitoring level changed"
mixer_is 0 "Mic Playback Switch" 0 -eq 1 || fail "the shown card's play-through changed"
