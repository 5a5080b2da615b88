#!/usr/bin/env bash
# The real binary on its Linux backend, against an emulated Kestrola whose terminals carry the
# maker's own strings ("Capsule Capture Volume", "Phones Playback Volume", ...), on a kernel
# without the driver's usbmixer list and for a user who may not read the descriptors: the names
# alone find the input's controls but not the output's. The panel shows no faders that would move
# nothing: it says that the microphone's controls could not be matched, says that none is
# connected once it is unplugged, and the first again once it is plugged back in.
source "$KESTROLA_E2E_LIB"

e2e_start_display
e2e_fresh_home
e2e_start_linux_panel --naming capsule-phones --no-usbmixer --no-descriptors

wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
[ "$ww" -eq "$defaultWidth" ] || fail "expected the default size, got ${ww}x${wh}"
line=$(e2e_status_line_band)

# The card opens, and the panel tells why it shows nothing: the backend found no output controls.
wait_for 10 grep -q "has no control known to be the output level" "$E2E_HOME/stderr" || fail "the card's missing output level was not noted"
wait_for 10 e2e_has_status_line $line || fail "the panel says nothing of a microphone whose controls could not be matched"
e2e_wait_region_still $line || fail "the status line never came to rest"
notMatched=$(e2e_region_sum $line)
e2e_screenshot "$E2E_ARTIFACTS/linux_controls_not_matched.png"

# Unplugged, it says another thing; plugged back in, the same as before.
kill -USR1 "$E2E_APP_PID"
wait_for 10 e2e_region_is_not $line "$notMatched" || fail "the status line did not change once the microphone was unplugged"
wait_for 10 e2e_has_status_line $line || fail "the unplugged panel writes no status line"
e2e_wait_region_still $line || fail "the unplugged panel's status line never came to rest"
e2e_screenshot "$E2E_ARTIFACTS/linux_controls_not_matched-unplugged.png"

kill -USR2 "$E2E_APP_PID"
wait_for 10 e2e_region_is $line "$notMatched" || fail "plugged back in, the panel did not say again that its controls could not be matched"

kill -TERM "$E2E_APP_PID"
wait_for 20 bash -c "! kill -0 $E2E_APP_PID" || fail "the panel did not end"
