#!/usr/bin/env bash
# First start without a settings file: the window opens titled "Kestrola v2.0.0.0" with a
# 370 x 397 picture under the menu bar, centred on the screen; closing it stores the position.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
[ -e "$E2E_SETTINGS" ] && fail "settings file exists before the first start"

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
[ "$(xdotool getwindowname "$wid")" = "Kestrola v2.0.0.0" ] || fail "title is '$(xdotool getwindowname "$wid")'"

e2e_wait_centred "$wid" 370 $((397 + 24))   # the picture under a 24-pixel menu bar

[ -z "$(e2e_windows "About Kestrola")" ] || fail "the About dialog is on screen before it was asked for"

e2e_screenshot "$E2E_ARTIFACTS/first_start.png"

e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
stored="$(e2e_stored_position)"
[ -n "$stored" ] || fail "no WindowPosition stored after closing"
echo "stored: $stored"
