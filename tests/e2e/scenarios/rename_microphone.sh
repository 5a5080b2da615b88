#!/usr/bin/env bash
# Config ▸ Microphone ▸ Rename… with two microphones attached: the dialog takes typed text at
# once, over the name it shows, and Return gives the shown microphone that name (in the title,
# and kept for the next start); Escape leaves the name as it is.
source "$KESTROLA_E2E_LIB"
export KESTROLA_SIM_MICROPHONES=2
e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
read -r wx wy ww wh < <(e2e_geometry "$wid")

window_title() { LC_ALL=C.UTF-8 xprop -id "$wid" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'; }
title_is() { [ "$(window_title)" = "$1" ]; }
wait_for 10 title_is "Kestrola v2.0.0.0 — Kestrola 0001" || fail "the title did not name the shown microphone: $(window_title)"

# Config ▸ Microphone ▸ Rename…, the menu opened by a click and walked with the keys.
open_rename()
{
    xdotool mousemove --sync $((wx + 200)) $((wy + 200))
    sleep 0.3
    xdotool windowactivate --sync "$wid"
    e2e_click $((wx + 65)) $((wy + 12))
    sleep 0.5
    xdotool key Down Down Down Right
    sleep 0.3
    xdotool key Down Down Return
    e2e_wait_window "Rename Microphone" 10 >/dev/null || exit 1
    wait_for 5 sh -c 'xdotool getactivewindow getwindowname | grep -q "^Rename Microphone$"' \
        || fail "the Rename dialog did not get the focus"
}
dialog_gone() { [ -z "$(e2e_windows "Rename Microphone")" ]; }

open_rename
xdotool type --delay 50 "Desk"
xdotool key Return
wait_for 5 dialog_gone || fail "Return did not close the Rename dialog"
wait_for 5 title_is "Kestrola v2.0.0.0 — Desk" || fail "typing without a click did not rename: the title reads $(window_title)"

open_rename
xdotool type --delay 50 "Other"
xdotool key Escape
wait_for 5 dialog_gone || fail "Escape did not close the Rename dialog"
title_is "Kestrola v2.0.0.0 — Desk" || fail "Escape renamed the microphone: $(window_title)"

e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
grep -q 'val="Desk"' "$E2E_SETTINGS" || fail "the name was not kept: $(cat "$E2E_SETTINGS")"
