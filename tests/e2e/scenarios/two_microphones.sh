#!/usr/bin/env bash
# Two simulated microphones of the same kind: the title names the one shown while both are
# attached and reads as with one microphone otherwise; the knob's level and the panel's writes
# reach the shown one only, and the other one coming and going leaves the panel as it is.
source "$KESTROLA_E2E_LIB"
export KESTROLA_SIM_MICROPHONES=2
second=KT2404000002
e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready

# The panel titles its window "Kestrola v2.0.0.0 — NAME", which reaches the window manager whole
# as the window's UTF-8 name (the older WM_NAME, through Xlib's C locale, keeps the ASCII only).
window_title() { LC_ALL=C.UTF-8 xprop -id "$wid" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'; }
title_is() { [ "$(window_title)" = "$1" ]; }
names_first() { title_is "Kestrola v2.0.0.0 — Kestrola 0001"; }
wait_for 10 names_first || fail "the title did not name the shown microphone: \"$(xdotool getwindowname "$wid")\""
e2e_screenshot "$E2E_ARTIFACTS/two_microphones-named.png"

e2e_sim_check microphones.1.usb 'v == []' || fail "the microphone not shown was written over USB"
e2e_sim_check microphones.1.playthru 'v == 0' || fail "the microphone not shown had its play-through changed"

# The knob's level goes to the shown microphone only.
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
read -r knobX knobY < <(e2e_centre_of "$knob")
e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 60))
e2e_wait_sim monitor 'v[0] > 0 and v[0] == v[1]'
e2e_sim_check microphones.1.monitor 'v == [0, 0]' || fail "the knob's level reached the microphone not shown"

# A change on the other one, and the other one going: the panel stays as it is.
before=$(e2e_sim_field usb_count)
e2e_sim --serial "$second" set in-volume 30 30 >/dev/null
e2e_sim --serial "$second" unplug >/dev/null
wait_for 10 title_is "Kestrola v2.0.0.0" || fail "with one microphone the title is not the usual one"
e2e_sim_check usb_count "v == $before" || fail "the other microphone's change or removal wrote to the shown one"
e2e_sim_check playthru 'v == 1' || fail "the shown microphone was taken through the ready path again"

e2e_sim --serial "$second" plug >/dev/null
wait_for 10 names_first || fail "the title did not name the shown microphone again"
e2e_sim_check microphones.1.usb 'v == []' || fail "the microphone plugged in was opened and written"
e2e_sim_check playthru 'v == 1' || fail "plugging another microphone took the panel over"
